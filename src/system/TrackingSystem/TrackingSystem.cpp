#include "system/TrackingSystem/TrackingSystem.h"

#include "platform/core/World.h"

namespace qor {

namespace {
struct TrackingSystemState {
  TrackingController* controller = nullptr;
  std::weak_ptr<void> alive;
};

TrackingSystemState& State() { return platform::World::Current().Static<TrackingSystemState>(); }

TrackingController& C() { return *TrackingSystem::Controller(); }
}  // namespace

void TrackingSystem::Instantiate(TrackingController::TrackingHandler callback) {
  auto& world = platform::World::Current();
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
  return s.controller && !s.alive.expired();
}

TrackingController* TrackingSystem::Controller() { return instance() ? State().controller : nullptr; }

float TrackingSystem::Speed() { return C().Speed; }
float TrackingSystem::Distance() { return C().Distance; }
void TrackingSystem::StartTracking() { C().StartTracking(); }
void TrackingSystem::StopTracking() { C().StopTracking(); }
void TrackingSystem::PauseTracking() { C().PauseTracking(); }
void TrackingSystem::ResumeTracking() { C().ResumeTracking(); }
void TrackingSystem::AddMotionDetector(std::shared_ptr<MotionDetector> d) { C().AddMotionDetector(std::move(d)); }
bool TrackingSystem::RemoveMotionDetector(const MotionDetector* d) { return C().RemoveMotionDetector(d); }
void TrackingSystem::EnableCruising() { C().EnableCruising(); }
void TrackingSystem::DisableCruising() { C().DisableCruising(); }
void TrackingSystem::ResetHistory() { C().ResetHistory(); }

}  // namespace qor
