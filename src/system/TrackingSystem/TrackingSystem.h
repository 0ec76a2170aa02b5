#pragma once
// Static facade over the single tracking controller. The operations need a prior
// Instantiate: before it (or after the controller is gone) commands do nothing, Speed and
// Distance read 0, RemoveMotionDetector answers false, and the first such call in a world
// logs an error.
#include <memory>

#include "system/TrackingSystem/TrackingController.h"

namespace qor {

class TrackingSystem {
 public:
  static void Instantiate(TrackingController::TrackingHandler callback);
  static bool instance();  // whether the facade has been instantiated
  // The controller, or nullptr before Instantiate.
  static TrackingController* Controller();

  static float Speed();
  static float Distance();
  static void StartTracking();
  static void StopTracking();
  static void PauseTracking();
  static void ResumeTracking();
  static void AddMotionDetector(std::shared_ptr<MotionDetector> detector);
  static bool RemoveMotionDetector(const MotionDetector* detector);
  static void EnableCruising();
  static void DisableCruising();
  static void ResetHistory();
};

}  // namespace qor
