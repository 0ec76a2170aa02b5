#pragma once
// The simulated detector: one record per whole second of game time at a set speed.
#include "system/TrackingSystem/MotionDetector.h"

namespace qor {

class AutoPilotMotionDetector : public MotionDetector {
 public:
  static constexpr float KMPH_TO_MPS_RATE = 0.2777778f;

  float speed = 0;  // m/s, written by the speed object
  bool stopped = false;
  bool paused = false;
  long long previousTime = 0;  // the whole second in which the next record is due

  void DetectionTick(float deltaTime, float realTimeSinceStartup) override;
  void CreateDetector() override {}
  void StartDetector(float realTimeSinceStartup) override;
  void PauseDetector() override;
  void ResumeDetector() override;
  void StopDetector() override;
  float OverallQuality() override { return 1; }
  float ChallengeQuality() override { return 1; }
  void ResetHistory() override {}
};

}  // namespace qor
