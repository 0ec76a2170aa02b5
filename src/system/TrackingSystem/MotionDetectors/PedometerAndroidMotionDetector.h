#pragma once
// The phone detector of the Android build: every frame it passes new sensor steps to the
// speed estimator and lets it run; about once per second it sends a record whose distance is
// the elapsed real time times the estimator's current speed.
#include <memory>
#include <string>

#include "system/TrackingSystem/MotionDetector.h"

namespace qor {

class CoreMotionHandlerAndroid;

class PedometerAndroidMotionDetector : public MotionDetector {
 public:
  static constexpr float SendEveryS = 1.0f;

  // Process-wide values of the detector kind.
  struct Statics {
    float LastSpeedMps = 0;
    double RunMetres = 0;
    CoreMotionHandlerAndroid* handlerStatic = nullptr;
    std::weak_ptr<void> handlerAlive;
  };

  void DetectionTick(float deltaTime, float realTimeSinceStartup) override;
  void CreateDetector() override;
  void StartDetector(float realTimeSinceStartup) override;
  void PauseDetector() override;
  void ResumeDetector() override;
  void StopDetector() override;
  float OverallQuality() override { return quality; }
  float ChallengeQuality() override { return quality; }
  void ResetHistory() override {}

  // The handler, or null once its scene object is gone.
  CoreMotionHandlerAndroid* Handler() const;
  // Creates a new handler when the last one is gone.
  void EnsureHandler();

  static float LastSpeedMps();
  static double RunMetres();
  // Status of the handler created last, or "ingen handler".
  static std::string SensorStatus();

  float quality = 1;
  bool sending = false;
  float lastSendTime = 0;
  int counterSeen = 0;
  int detectorSeen = 0;

 private:
  static Statics& statics();
  CoreMotionHandlerAndroid* handler = nullptr;
  std::weak_ptr<void> handlerAlive_;
};

}  // namespace qor
