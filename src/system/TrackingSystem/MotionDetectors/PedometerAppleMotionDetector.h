#pragma once
// The phone detector of an iPhone: the pedometer plugin's distance updates (through the
// CoreMotionHandler) become packets for the speed estimator, and about once per second a
// record goes out with the pedometer's own metres and the estimator's speed. A packet the
// estimator refuses as impossible adds no metres.
#include <limits>
#include <memory>

#include "system/TrackingSystem/MotionDetector.h"

namespace qor {

class CoreMotionHandler;

class PedometerAppleMotionDetector : public MotionDetector {
 public:
  static constexpr float SendEveryS = 1.0f;

  struct Statics {
    float LastSpeedMps = 0;
    double AppleRunMetres = 0;
  };

  void DetectionTick(float deltaTime, float realTimeSinceStartup) override;
  void CreateDetector() override;
  void StartDetector(float realTimeSinceStartup) override;
  void PauseDetector() override;
  void ResumeDetector() override;
  void StopDetector() override;
  float OverallQuality() override { return quality; }
  float ChallengeQuality() override { return quality; }
  void ResetHistory() override { firstRecording = true; }

  // The handler, or null once its scene object is gone.
  CoreMotionHandler* Handler() const;
  void EnsureHandler();

  static float LastSpeedMps();
  static double AppleRunMetres();

  float quality = 1;
  bool firstRecording = true;
  float latestTimeStamp = std::numeric_limits<float>::lowest();
  bool sending = false;
  float lastSendTime = 0;
  double pendingMetres = 0;

 private:
  static Statics& statics();
  CoreMotionHandler* handler = nullptr;
  std::weak_ptr<void> handlerAlive_;
};

}  // namespace qor
