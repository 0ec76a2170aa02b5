#include "platform/scene/Component.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"

namespace qor::platform {

World& Component::world() const { return owner_->world(); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!owner_ || !owner_->activeInHierarchy() || owner_->pendingDestroy()) return;
  NotifyEnabled(on);
}

void Component::NotifyEnabled(bool on) {
  if (enabledCalled_ == on) return;
  enabledCalled_ = on;
  if (on) OnEnable();
  else OnDisable();
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy() && !owner_->pendingDestroy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return world().scheduler().Start(std::move(routine), std::weak_ptr<void>(alive_));
}

void Component::StopAllRoutines() {
  world().scheduler().CancelOwnedBy(std::weak_ptr<void>(alive_));
}

}  // namespace qor::platform
