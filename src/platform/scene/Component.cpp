/*
 * Turns changes of a component's own enabled flag into OnEnable and OnDisable calls, names the
 * component in failure reports, and ties its routines to the token alive_. GameObject sets owner_
 * on attaching; world() and what builds on it need that first.
 */
#include "platform/scene/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"

namespace qor::platform {

namespace {
std::string Demangled(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}
}  // namespace

World& Component::world() const { return owner_->world(); }

// Under an inactive or dying owner only the flag changes; GameObject's PropagateActive makes the
// call when the owner becomes active.
void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!owner_ || !owner_->activeInHierarchy() || owner_->pendingDestroy()) return;
  NotifyEnabled(on);
}

void Component::NotifyEnabled(bool on) {
  if (enabledCalled_ == on) return;
  // Set before the hook runs, so a nested call with the same state returns at once and an OnEnable
  // that throws is still paired with OnDisable.
  enabledCalled_ = on;
  if (on)
    Guarded("OnEnable", [this] { OnEnable(); });
  else
    Guarded("OnDisable", [this] { OnDisable(); });
}

std::string Component::Describe() const {
  return "'" + (owner_ ? owner_->name() : std::string()) + "' (" + Demangled(typeid(*this)) + ")";
}

// Must run inside a catch block, as Guarded does, or current_exception is null.
void Component::ReportFailure(const char* step) const {
  world().log().Failure(std::string(step) + " of " + Describe(), std::current_exception());
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy() && !owner_->pendingDestroy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return world().scheduler().Start(std::move(routine), std::weak_ptr<void>(alive_), [this] { return Describe(); });
}

void Component::StopAllRoutines() {
  world().scheduler().CancelOwnedBy(std::weak_ptr<void>(alive_));
}

}  // namespace qor::platform
