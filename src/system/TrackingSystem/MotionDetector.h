#pragma once
// The abstract motion detector: turns a source of movement into interval records and hands
// each to the tracking controller.
#include <functional>

#include "platform/core/Event.h"
#include "system/TrackingSystem/MotionData.h"

namespace qor {

class MotionDetector;

struct MotionEventArgs {
  MotionEventArgs(const MotionData& data, MotionDetector* detector) : MotionData(data), MotionDetector(detector) {}
  qor::MotionData MotionData;
  qor::MotionDetector* MotionDetector;
};

class MotionDetector {
 public:
  using MotionHandler = platform::Event<MotionEventArgs>::Handler;
  using UpdateHandler = platform::Event<platform::EmptyEventArgs>::Handler;

  virtual ~MotionDetector() = default;

  // Debug information written by the tracking controller after each merge.
  float Speed = 0;
  float Distance = 0;
  float OverallQualityVal = 0;
  float ChallengeQualityVal = 0;

  // Adds the two callbacks, then creates the detector.
  void Instantiate(MotionHandler motionCallback, UpdateHandler updateCallback);
  // Raises the motion event with a copy of the record; nothing without listeners.
  void SendData(const MotionData& data);
  // Asks the listeners to merge again without a new record.
  void ResendData();

  virtual void DetectionTick(float deltaTime, float realTimeSinceStartup) = 0;
  virtual void CreateDetector() = 0;
  virtual void StartDetector(float realTimeSinceStartup) = 0;
  virtual void PauseDetector() = 0;
  virtual void ResumeDetector() = 0;
  virtual void StopDetector() = 0;
  virtual float OverallQuality() = 0;
  virtual float ChallengeQuality() = 0;
  virtual void ResetHistory() = 0;

 protected:
  platform::Event<MotionEventArgs> motionEvent;
  platform::Event<platform::EmptyEventArgs> updateEvent;
};

}  // namespace qor
