#pragma once
// Keep-pace challenge: hold a band around the cruising speed. The speed is smoothed over
// 5 s; the time in the band after the intro delay is counted; praise or corrections come
// every 3 s; at least 40 % of the judged time in the band wins.
#include <deque>

#include "platform/core/Routine.h"
#include "system/ChallengeSystem/RuntimeChallenge.h"

namespace qor {

class KeepPaceChallenge : public RuntimeChallenge {
 public:
  static constexpr float KeepPaceWinFraction = 0.4f;
  static constexpr float SmoothSeconds = 5;
  static constexpr float BandGrace = 0.05f;
  static constexpr float FeedbackRepeatSeconds = 9;
  static constexpr float JudgingStartSeconds = 7;  // sampling and grace timers start here
  static constexpr float FeedbackPeriodSeconds = 3;

  float speedGoalMin = 0, speedGoalMax = 0;  // m/s
  std::deque<float> smoothTimes, smoothSpeeds;
  float smoothed = 0;
  float inBandTime = 0;
  float scoredTime = 0;
  double lastPraiseAt = -999;

  // One feedback evaluation of the last smoothed speed (the routine runs it every 3 s).
  void Evaluate();

  bool ended() const { return ended_; }
  bool won() const { return won_; }
  float inBandFraction() const { return fraction_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void UpdateSmoothed(double now, float speed);
  platform::Routine FeedbackRoutine();
  void EndChallenge();

  platform::RoutineHandle feedbackRoutine_;
  int clearlyOutCount_ = 0;
  double smoothSum_ = 0;
  bool ended_ = false;
  bool won_ = false;
  float fraction_ = 0;
};

}  // namespace qor
