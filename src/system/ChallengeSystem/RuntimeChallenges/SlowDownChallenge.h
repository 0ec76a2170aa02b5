#pragma once
// Slow-down challenge: cover at most 105 % of the goal speed times the judged time.
#include "system/ChallengeSystem/RuntimeChallenges/DistanceChallenge.h"

namespace qor {

class SlowDownChallenge : public DistanceChallenge {
 public:
  static constexpr float CeilingFactor = 1.05f;  // ceiling = goal × CeilingFactor

  float ceiling() const { return limitSpeed; }

 protected:
  void SetGoal(float cruisingSpeed, int difficulty) override;
  bool LosingProjection(float s, float projected, float target) const override;
  bool Wins(float covered, float target) const override { return covered <= target; }
  FeedbackKind CorrectionKind() const override { return FeedbackKind::TooFast; }
  const char* TypeName() const override { return "SlowDown"; }
  void LogBegin() override;
  void LogEvaluation(float projected, float target, float s, float rem, bool losing) override;
  void LogEnd(float target) override;
};

}  // namespace qor
