/*
 * Static calls are forwarded to one controller that lives as a component in the current world's
 * scene. Instantiate creates it and stores its address with a life token; every forwarded
 * operation looks it up again through Required and falls back to zero, false or no action when
 * there is none. The state belongs to the world, so another world has its own controller.
 */
#include "system/TrackingSystem/TrackingSystem.h"

#include "platform/core/World.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

namespace {
// The pointer does not own the controller; the token tells whether the object behind it still
// exists.
struct TrackingSystemState {
  TrackingController* controller = nullptr;
  std::weak_ptr<void> alive;
};

TrackingSystemState& State() { return platform::World::Current().Static<TrackingSystemState>(); }

constexpr FacadeInfo kFacade{"[QOR] ", "TrackingSystem", "call TrackingSystem.Instantiate first"};

TrackingController* Required(std::string_view operation) {
  return Require(TrackingSystem::Controller(), kFacade, operation);
}
}  // namespace

void TrackingSystem::Instantiate(TrackingController::TrackingHandler callback) {
  auto& world = platform::World::Current();
  // A second call while the controller lives changes nothing and its callback is not added. Once
  // the controller is gone, a new one can be created.
  if (instance()) {
    world.log().Warning("Tracking system has already been instantiated.");
    return;
  }
  auto& root = world.scene().CreateObject("TrackingSystem");
  auto& child = root.CreateChild("TrackingController");
  auto& controller = child.AddComponent<TrackingController>();
  controller.Instantiate(std::move(callback));
  State().controller = &controller;
  State().alive = controller.AliveToken();
}

bool TrackingSystem::instance() {
  auto& s = State();
  // The pointer is not cleared when the controller is destroyed, so being non-null is not enough
  // and the token decides.
  return s.controller && !s.alive.expired();
}

TrackingController* TrackingSystem::Controller() { return instance() ? State().controller : nullptr; }

float TrackingSystem::Speed() {
  auto* c = Required("Speed");
  return c ? c->Speed : 0.0f;
}
float TrackingSystem::Distance() {
  auto* c = Required("Distance");
  return c ? c->Distance : 0.0f;
}
void TrackingSystem::StartTracking() {
  if (auto* c = Required("StartTracking")) c->StartTracking();
}
void TrackingSystem::StopTracking() {
  if (auto* c = Required("StopTracking")) c->StopTracking();
}
void TrackingSystem::PauseTracking() {
  if (auto* c = Required("PauseTracking")) c->PauseTracking();
}
void TrackingSystem::ResumeTracking() {
  if (auto* c = Required("ResumeTracking")) c->ResumeTracking();
}
void TrackingSystem::AddMotionDetector(std::shared_ptr<MotionDetector> d) {
  if (auto* c = Required("AddMotionDetector")) c->AddMotionDetector(std::move(d));
}
bool TrackingSystem::RemoveMotionDetector(const MotionDetector* d) {
  auto* c = Required("RemoveMotionDetector");
  // Answers false both without a controller and for a detector that is not registered.
  return c && c->RemoveMotionDetector(d);
}
void TrackingSystem::EnableCruising() {
  if (auto* c = Required("EnableCruising")) c->EnableCruising();
}
void TrackingSystem::DisableCruising() {
  if (auto* c = Required("DisableCruising")) c->DisableCruising();
}
void TrackingSystem::ResetHistory() {
  if (auto* c = Required("ResetHistory")) c->ResetHistory();
}

}  // namespace qor
