#pragma once
// The accelerometer-only step detector: the magnitude of the acceleration becomes alternating
// tops and valleys, these are grouped into mountains (one per step), weak mountains are
// filtered out, and every 2 seconds a record goes out whose distance follows from the step
// rate, the pupil's height and a running multiplier. The system manager never creates it;
// a host registers it like any other detector.
//
// Every frame the detector reads the accelerometer samples of the frame (the current vector
// when there are none). A pause in the samples longer than MaxSampleGapS is logged and starts
// a fresh swing search, so the two sides of a gap never make a step together.
#include <vector>

#include "system/TrackingSystem/MotionDetector.h"

namespace qor {

enum class PedometerEventType { None = 0, Valley = 1, Top = 2, Base = 3 };

struct PedometerEvent {
  float Time = 0;       // real seconds since app start
  float Magnitude = 0;  // g
  PedometerEventType Type = PedometerEventType::None;
};

struct Mountain {
  float Time = 0;       // middle between its two bases
  float Magnitude = 0;  // g: highest top minus the mean of the base magnitudes
  float Width = 0;      // seconds between the bases
};

enum class MovementState { Stopped = 0, Walking = 1, Running = 2 };

class PedometerMountainMotionDetector : public MotionDetector {
 public:
  static constexpr float TimeBetweenRecentDataSend = 2;
  static constexpr float TimeBetweenLongDataSend = 4;
  static constexpr float noiseThreshold = 0.2f;
  static constexpr float valleyCutoffPercentage = 0.4f;
  static constexpr float minimumMountainMagnitude = 0.2f;
  static constexpr float medianMountainPercentageCutoff = 0.3f;
  static constexpr float maximumMountainPercentageCutoff = 0.5f;
  static constexpr float tempoCutoff = 2;
  static constexpr float maxWalkThreshold = 1.975f;
  static constexpr float minStoppedThreshold = 0.5f;
  static constexpr float runStepMultiplyer = 1.2f;
  static constexpr float runStepMultiplyerMax = 0.5f;
  static constexpr float stepSizeMale = 0.00415f;
  static constexpr float stepSizeFemale = 0.00413f;
  static constexpr float MaxSampleGapS = 1.0f;

  PedometerMountainMotionDetector();

  void DetectionTick(float deltaTime, float realTimeSinceStartup) override;
  void CreateDetector() override;
  void StartDetector(float realTimeSinceStartup) override;
  void PauseDetector() override;
  void ResumeDetector() override;
  void StopDetector() override;
  float OverallQuality() override { return QualityMultiplier; }
  float ChallengeQuality() override { return QualityMultiplier; }
  void ResetHistory() override;

  // One magnitude sample (g) at real time t.
  void HandleSample(float a, float t);
  // The steps of the cycle that ends: valleys, mountains, weak mountains; clears the cycle.
  int FilterData();
  // Drops events and mountains older than TimeBetweenLongDataSend before r.
  void DropOldEvents(float r);
  // Metres per 2-s cycle at `tempo` steps per second; sets CurrentMovementState.
  float getStepDistance(float tempo);

  MovementState CurrentMovementState = MovementState::Stopped;
  float QualityMultiplier = 1;
  int StepsFound = 0;  // steps counted since the start, for comparisons with a ground truth

  bool firstRecordingSet = false;
  float firstRecordingTime = 0;
  float lastTempo = 0;
  int userHeight = 180;
  float stepSize = stepSizeFemale;
  bool detectingTops = true;
  PedometerEvent prevPedometerEvent, currPedometerEvent;
  float prevAccelerationEvent = 1, prevAccelerationTime = 0;  // magnitude of the candidate
  float beginCheckMax = 0, beginCheckMaxTime = 0, beginCheckMin = 0, beginCheckMinTime = 0;
  float timeSinceRecentData = 0;
  std::vector<PedometerEvent> recentPedometerEvents;
  std::vector<PedometerEvent> olderPedometerEvents;
  std::vector<Mountain> olderMountainEvents;

 private:
  void Commit(const PedometerEvent& e);
  void ProcessValleys(const PedometerEvent* start, float cutoff);
  void GenerateMountains(std::vector<Mountain>& out) const;
  void BadMountainRemoval(std::vector<Mountain>& fresh);
  void ClearHistory();

  bool pendingListed_ = false;  // the pending event is already in the lists
  std::vector<Mountain> fresh_;
  std::vector<float> magnitudes_;
};

}  // namespace qor
