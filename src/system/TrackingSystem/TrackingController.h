#pragma once
// Ticks the registered motion detectors, merges their records into tracking records and
// keeps the cruising speed (median of recent speed samples).
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "system/TrackingSystem/MotionDetector.h"
#include "system/TrackingSystem/TrackingData.h"

namespace qor {

class TrackingController : public platform::Component {
 public:
  using TrackingHandler = platform::Event<TrackingEventArgs>::Handler;

  static constexpr float kBaselineLowCutMs = 0.6f;
  static constexpr int kBaselineFirstSamples = 5;
  static constexpr int kBaselineMinSamples = 8;
  static constexpr float kBaselineLogPeriodS = 30.0f;

  float Speed = 0;     // challenge distance of the last merge / its interval
  float Distance = 0;  // sum of challenge distances since app start
  // The app's tuning of the cruising estimate (Configurations.CruisingGracePeriod and
  // CruisingIntervalPeriod); the system manager hands them over when it creates tracking.
  float cruisingGracePeriod = 5;      // s
  float cruisingIntervalPeriod = 10;  // s

  void Instantiate(TrackingHandler callback);
  void AddMotionDetector(std::shared_ptr<MotionDetector> detector);
  bool RemoveMotionDetector(const MotionDetector* detector);
  void StartTracking();
  void PauseTracking();
  void ResumeTracking();
  void StopTracking();
  void ResetHistory();
  void EnableCruising();
  void DisableCruising();

  // State, for tests and the debug overlay.
  bool isPaused() const { return isPaused_; }
  bool isStopped() const { return isStopped_; }
  bool cruisingAllowed() const { return cruisingAllowed_; }
  bool cruisingGrace() const { return cruisingGrace_; }
  float cruisingSpeed() const { return cruisingSpeed_; }
  float freeRunClock() const { return freeRunClock_; }
  float timeInInterval() const { return timeInInterval_; }
  std::size_t windowSize() const { return baselineWindowSpeeds_.size(); }
  std::size_t detectorCount() const { return intervalData_.size(); }
  const MotionData* RecordOf(const MotionDetector* d) const;

  static float Median(std::vector<float> values);

 protected:
  void Update() override;

 private:
  void OnMotion(const MotionEventArgs& e);
  void HandleIntervalData();
  float UpdateCruisingSpeed(float newSpeed, float dt);
  float WindowMedian();
  static float MedianInPlace(std::vector<float>& values);

  platform::Event<TrackingEventArgs> trackingEvent_;
  std::vector<std::pair<std::shared_ptr<MotionDetector>, MotionData>> intervalData_;
  std::vector<std::shared_ptr<MotionDetector>> tickSnapshot_;
  float timeInInterval_ = 0;
  bool isPaused_ = false;
  bool isStopped_ = true;
  bool cruisingAllowed_ = true;
  bool cruisingGrace_ = false;
  float cruisingSpeed_ = 0;
  float cruisingTimer_ = 0;
  float baselineLogTimer_ = 0;
  float freeRunClock_ = 0;
  bool autopausedSinceLastSample_ = false;
  std::vector<float> baselineWindowSpeeds_;
  std::vector<float> baselineWindowTimes_;
  std::vector<float> medianScratch_;
};

}  // namespace qor
