#pragma once
// Creates the long-lived structure systems once per app run and the gameplay systems
// (automatic pause and motion detector) at every chapter start. Tracking gets the cruising
// tuning of Configurations when it is created.
//
// The start sequence creates the manager. Without one the static operations do nothing,
// UseDebugSpeed reads false, and the first such call in a world logs an error.
#include <functional>
#include <memory>

#include "platform/scene/Component.h"

namespace qor {

class GameDataManager;
class AutopauseSystem;
class MotionDetector;

class SystemManager : public platform::Component {
 public:
  bool useDebugSpeed = false;
  std::shared_ptr<GameDataManager> gameDataManager;
  AutopauseSystem* autopauseSystem = nullptr;

  static SystemManager* Instance();
  static void InstantiateStructureSystems();
  static void InstantiateGameplaySystems();
  static void DeleteGameplaySystems();
  static bool UseDebugSpeed();
  static void SetUseDebugSpeed(bool on);
  // A host may register another phone detector at chapter starts (the simulator: the iOS
  // detector or the accelerometer step detector); empty: the Android detector. Kept for the
  // app run, before or after the manager exists.
  using DetectorFactory = std::function<std::shared_ptr<MotionDetector>()>;
  static void SetPhoneDetector(DetectorFactory factory);

  void _InstantiateStructureSystems();
  void _InstantiateGameplaySystems();
  void _DeleteGameplaySystems();

  // The detector registered for chapters; one at a time feeds the estimator.
  const std::shared_ptr<MotionDetector>& motionDetector() const { return motionDetector_; }

 protected:
  void Awake() override;

 private:
  void SetupMotionDetectors();
  std::shared_ptr<MotionDetector> motionDetector_;
};

}  // namespace qor
