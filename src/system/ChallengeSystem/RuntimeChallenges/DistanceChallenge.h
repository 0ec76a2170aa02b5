#pragma once
// Common body of the speed-up and slow-down challenges: after the intro delay the distance
// covered is counted from the event controller's challenge distance total, a projection of
// the final distance decides praise or correction every 3 s, and at the end the covered
// distance is compared with the limit speed times the judged time.
#include "platform/core/Routine.h"
#include "system/ChallengeSystem/RuntimeChallenge.h"

namespace qor {

class DistanceChallenge : public RuntimeChallenge {
 public:
  static constexpr float FeedbackRepeatSeconds = 9;
  static constexpr float FeedbackPeriodSeconds = 3;

  float speedGoal = 0;   // m/s
  float limitSpeed = 0;  // m/s, decides the target distance
  bool armed = false;
  float coveredStartTotal = 0;  // m
  float distanceCovered = 0;    // m
  double lastFeedbackAt = -999;

  float TargetDistance() const { return limitSpeed * ScoredDuration(); }

  // One feedback evaluation at the pupil's current speed `s` (m/s); true when the
  // projection is losing.
  bool Evaluate(float s);

  bool ended() const { return ended_; }
  bool won() const { return won_; }

 protected:
  // Goal and limit speeds from the cruising speed and the difficulty level.
  virtual void SetGoal(float cruisingSpeed, int difficulty) = 0;
  virtual bool LosingProjection(float s, float projected, float target) const = 0;
  virtual bool Wins(float covered, float target) const = 0;
  virtual FeedbackKind CorrectionKind() const = 0;
  virtual const char* TypeName() const = 0;
  virtual void LogBegin() = 0;
  virtual void LogEvaluation(float projected, float target, float s, float rem, bool losing) = 0;
  virtual void LogEnd(float target) = 0;

  void Start() override;
  void Update() override;

 private:
  platform::Routine FeedbackRoutine();
  void EndChallenge();

  platform::RoutineHandle feedbackRoutine_;
  bool ended_ = false;
  bool won_ = false;
};

}  // namespace qor
