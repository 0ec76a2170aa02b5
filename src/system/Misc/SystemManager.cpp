/*
 * Creates the systems in two layers: structure systems at app start, gameplay systems for a
 * chapter, which DeleteGameplaySystems removes again. The static calls forward to the registered
 * instance and do nothing, or return false, without one. GameDataManager is the hub that receives
 * the cruising and tracking events. The motion detector is not deleted with the gameplay systems:
 * motionDetector_ keeps it, and the next setup reuses it when its kind still fits.
 */
#include "system/Misc/SystemManager.h"

#include <typeinfo>

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/PromptSystem.h"
#include "system/GameData/GameDataManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/Configurations.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Shared/MissingInstance.h"
#include "system/TrackingSystem/MotionDetectors/AutoPilotMotionDetector.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAppleMotionDetector.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace qor {

namespace {
constexpr FacadeInfo kFacade{"[QOR] ", "SystemManager", "the start sequence creates it (StartupManager)"};
SystemManager* Required(std::string_view operation) { return Require(SystemManager::Instance(), kFacade, operation); }
}  // namespace

SystemManager* SystemManager::Instance() { return platform::SingleInstance<SystemManager>::Get(); }

// Callers use InstantiateStructureSystems directly after adding the component, so Instance must
// find it by then.
void SystemManager::Awake() { platform::SingleInstance<SystemManager>::Register(this); }

void SystemManager::InstantiateStructureSystems() {
  if (auto* m = Required("InstantiateStructureSystems")) m->_InstantiateStructureSystems();
}
void SystemManager::InstantiateGameplaySystems() {
  if (auto* m = Required("InstantiateGameplaySystems")) m->_InstantiateGameplaySystems();
}
void SystemManager::DeleteGameplaySystems() {
  if (auto* m = Required("DeleteGameplaySystems")) m->_DeleteGameplaySystems();
}
bool SystemManager::UseDebugSpeed() {
  auto* m = Required("UseDebugSpeed");
  return m && m->useDebugSpeed;
}
void SystemManager::SetUseDebugSpeed(bool on) {
  if (auto* m = Required("SetUseDebugSpeed")) m->useDebugSpeed = on;
}

void SystemManager::_InstantiateStructureSystems() {
  gameDataManager = std::make_shared<GameDataManager>();
  // The callbacks hold a weak pointer, so they don't keep the GameDataManager alive; once it is
  // destroyed their events are dropped.
  std::weak_ptr<GameDataManager> bridge = gameDataManager;
  EventSystem::Instantiate([bridge](const void* sender, const CruisingEnablerEventArgs& e) {
    if (auto g = bridge.lock()) g->CruisingEnablerCallback(sender, e);
  });
  gameDataManager->SetEventSystemCallback(EventSystem::EventDataSetter());
  PromptSystem::Instantiate();
  DifficultySystem::Instantiate();
  TrackingSystem::Instantiate([bridge](const void* sender, const TrackingEventArgs& e) {
    if (auto g = bridge.lock()) g->TrackingSystemCallback(sender, e);
  });
  // Copied once: a later change to the Configurations fields does not reach tracking from here.
  if (auto* tracking = TrackingSystem::Controller()) {
    tracking->cruisingGracePeriod = Configurations::CruisingGracePeriod();
    tracking->cruisingIntervalPeriod = Configurations::CruisingIntervalPeriod();
  }
}

void SystemManager::_InstantiateGameplaySystems() {
  // A repeated call without a delete in between keeps the existing AutopauseSystem, and its state
  // with it.
  if (!world().scene().FindObjectOfType<AutopauseSystem>())
    autopauseSystem = &world().scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
  SetupMotionDetectors();
}

namespace {
// The detector of kind T registered for an earlier chapter, or a new one that takes the place
// of a detector of the other kind: exactly one detector feeds tracking.
template <class T>
std::shared_ptr<T> ReuseOrReplace(std::shared_ptr<MotionDetector>& current, bool& isNew) {
  // The cast also fails for an empty pointer, so the first chapter goes on to create one. With a
  // pedometer stored and the autopilot asked for, the pedometer leaves tracking and the autopilot
  // takes its place in `current`; the caller still has to add it to tracking.
  if (auto same = std::dynamic_pointer_cast<T>(current)) {
    isNew = false;
    return same;
  }
  if (current) TrackingSystem::RemoveMotionDetector(current.get());
  auto fresh = std::make_shared<T>();
  current = fresh;
  isNew = true;
  return fresh;
}
}  // namespace

namespace {
// Kept in the world and not in the SystemManager, so a host can choose a detector before the
// manager exists.
struct PhoneDetectorChoice {
  SystemManager::DetectorFactory factory;
};
}  // namespace

// Takes effect at the next motion detector setup; an empty factory brings back the Android
// pedometer default.
void SystemManager::SetPhoneDetector(DetectorFactory factory) {
  platform::World::Current().Static<PhoneDetectorChoice>().factory = std::move(factory);
}

void SystemManager::SetupMotionDetectors() {
  bool isNew = false;
  // Debug speed comes first: while it is on, a phone detector factory is not even called.
  if (useDebugSpeed) {
    auto autopilot = ReuseOrReplace<AutoPilotMotionDetector>(motionDetector_, isNew);
    TrackingSystem::AddMotionDetector(autopilot);  // no-op when already registered
    auto& scene = world().scene();
    // The speed object goes with each chapter's gameplay systems while the detector stays, so a
    // later chapter makes a new one, and SetAutoPilot puts the reused detector back to 8 km/h.
    if (!scene.FindObjectOfType<EditorSpeedObject>()) {
      auto& obj = scene.CreateObject("Editor Speed object");
      obj.AddComponent<EditorSpeedObject>().SetAutoPilot(autopilot);
    }
    return;
  }
  if (auto& factory = world().Static<PhoneDetectorChoice>().factory) {
    auto chosen = factory();
    // The null tests come first because typeid on a dereferenced null pointer throws. The factory
    // runs at every setup, but when the exact type matches, its new object is dropped and the
    // stored detector stays.
    if (!motionDetector_ || !chosen || typeid(*motionDetector_) != typeid(*chosen)) {
      if (motionDetector_) TrackingSystem::RemoveMotionDetector(motionDetector_.get());
      motionDetector_ = std::move(chosen);
    } else if (auto* apple = dynamic_cast<PedometerAppleMotionDetector*>(motionDetector_.get())) {
      apple->EnsureHandler();  // its handler's scene object may have gone since
    }
    TrackingSystem::AddMotionDetector(motionDetector_);
    return;
  }
  // The default when no factory is set, whatever the device.
  auto android = ReuseOrReplace<PedometerAndroidMotionDetector>(motionDetector_, isNew);
  if (!isNew) android->EnsureHandler();  // the handler's scene object may have gone since
  TrackingSystem::AddMotionDetector(android);  // a new one creates its sensor handler at once
}

// Looks the objects up in the scene, so it also removes ones that the manager holds no pointer to,
// and leaves motionDetector_ in place for reuse.
void SystemManager::_DeleteGameplaySystems() {
  auto& scene = world().scene();
  if (auto* autopause = scene.FindObjectOfType<AutopauseSystem>()) scene.Destroy(&autopause->gameObject());
  autopauseSystem = nullptr;
  if (auto* speed = scene.FindObjectOfType<EditorSpeedObject>()) scene.Destroy(&speed->gameObject());
}

}  // namespace qor
