#pragma once
// One rule for a static facade whose single instance is missing: a command does nothing, a
// query answers the default its header documents, and the first such call in a world logs
// one error that names the facade, the operation and what brings the instance. Later calls
// on the same facade stay quiet, so a missing object shows up once instead of every frame.
//
// Each facade describes itself once (log prefix, name, remedy) and asks `Require` for its
// instance before it forwards. Facades that make their instance on first use
// (ContentLoaderSystem, DifficultySystem, SaveGameManager) never miss one, and the automatic
// pause answers its flags without a report, since outside a chapter it is absent by design.
#include <string>
#include <string_view>

#include "platform/core/World.h"

namespace qor {

struct FacadeInfo {
  std::string_view prefix;  // the log area, "[QOR] "
  std::string_view name;    // "TrackingSystem"
  std::string_view remedy;  // "call TrackingSystem.Instantiate first"
};

// "[QOR] TrackingSystem.StartTracking: no TrackingSystem in the scene; call
// TrackingSystem.Instantiate first".
std::string MissingInstanceMessage(const FacadeInfo& facade, std::string_view operation);

namespace detail {
template <class T>
struct MissingInstanceReported {
  bool reported = false;
};
void LogMissingInstance(platform::World& world, const FacadeInfo& facade, std::string_view operation);
}  // namespace detail

// `instance` when there is one; otherwise nullptr, after the report that is made once per
// world for instances of kind T.
template <class T>
T* Require(T* instance, const FacadeInfo& facade, std::string_view operation) {
  if (instance) return instance;
  platform::World* world = platform::World::CurrentOrNull();
  if (!world) return nullptr;
  bool& reported = world->Static<detail::MissingInstanceReported<T>>().reported;
  if (!reported) {
    reported = true;
    detail::LogMissingInstance(*world, facade, operation);
  }
  return nullptr;
}

}  // namespace qor
