#pragma once
// Speed-up challenge: cover at least 95 % of the goal speed times the judged time.
#include "system/ChallengeSystem/RuntimeChallenges/DistanceChallenge.h"

namespace qor {

class SpeedUpChallenge : public DistanceChallenge {
 public:
  static constexpr float WinFraction = 0.95f;  // pace = goal × WinFraction

  float pace() const { return limitSpeed; }

 protected:
  void SetGoal(float cruisingSpeed, int difficulty) override;
  bool LosingProjection(float s, float projected, float target) const override;
  bool Wins(float covered, float target) const override { return covered >= target; }
  FeedbackKind CorrectionKind() const override { return FeedbackKind::TooSlow; }
  const char* TypeName() const override { return "SpeedUp"; }
  void LogBegin() override;
  void LogEvaluation(float projected, float target, float s, float rem, bool losing) override;
  void LogEnd(float target) override;
};

}  // namespace qor
