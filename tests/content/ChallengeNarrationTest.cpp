// A challenge's narration is spoken before its first feedback line can come. The earliest
// moment is taken from the challenges themselves: each shipped challenge runs, set up as the
// challenge initializer sets it up for its narration clip, at every difficulty, until its
// feedback routine makes its first evaluation. Pauses hold the challenge clock and the
// narration alike, and rewinding is locked during challenges, so the two stay in step.
#include <gtest/gtest.h>

#include <string>

#include "content/ContentAudio.h"
#include "system/ChallengeSystem/ChallengeInitializer.h"
#include "system/ChallengeSystem/TracedChallenge.h"
#include "system/DifficultySystem/DifficultyReferences.h"
#include "system/Misc/Configurations.h"

using namespace qor;
using namespace qor::test;

namespace {

// Between the narration's last word and a feedback line.
constexpr double kBreathS = 1;
constexpr double kFrameS = 1.0 / 30;

struct FirstEvaluation {
  bool happens = false;
  float atS = 0;  // challenge time
};

template <class C>
FirstEvaluation Drive(const ChallengeData& data, float narrationS, int difficulty) {
  TestWorld w;
  EndReport report;
  const float intro = ChallengeInitializer::IntroDelayFor(narrationS, data.duration);
  auto& c = AddTraced<C>(*w, data, intro, difficulty, Constant(2.0f), report);
  // The challenge removes itself when it reports its end: look at it only while it runs.
  w->RunUntil([&] { return report.reported || c._feedbackInitiated; }, data.duration + 10);
  if (report.reported || !c._feedbackInitiated) return {};
  return {true, c.timer};
}

// The challenge time of the first feedback evaluation: the earliest moment a line can start,
// whatever the pupil does afterwards.
FirstEvaluation FirstFeedback(const ChallengeData& data, float narrationS, int difficulty) {
  switch (data.type) {
    case ChallengeType::SlowDown: return Drive<SlowDownChallenge>(data, narrationS, difficulty);
    case ChallengeType::KeepPace: return Drive<KeepPaceChallenge>(data, narrationS, difficulty);
    case ChallengeType::SpeedUp: return Drive<SpeedUpChallenge>(data, narrationS, difficulty);
  }
  return {};
}

// The measure above agrees with the rule the challenges are written to: a distance challenge
// counts the grace period from the end of its intro delay, a keep-pace challenge from its
// judging start; no evaluation comes when a whole grace period no longer fits.
TEST(FirstFeedback, FollowsTheIntroDelayOrTheJudgingStartByOneGracePeriod) {
  const float grace = Configurations::ChallengeFeedbackGracePeriode();
  const struct {
    ChallengeType type;
    float duration, narration;
    bool happens;
    float expected;
  } cases[] = {
      {ChallengeType::SpeedUp, 50, 30, true, ChallengeInitializer::IntroDelayFor(30, 50) + grace},
      {ChallengeType::SlowDown, 50, 6, true, 6 + grace},
      {ChallengeType::KeepPace, 50, 30, true, KeepPaceChallenge::JudgingStartSeconds + grace},
      {ChallengeType::SpeedUp, 20, 30, false, 0},
      {ChallengeType::KeepPace, 25, 30, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ChallengeTypeName(c.type)) + " of " + std::to_string(c.duration) + " s");
    const auto first = FirstFeedback(MakeChallenge(c.type, c.duration), c.narration, 1);
    EXPECT_EQ(first.happens, c.happens);
    if (c.happens) {
      EXPECT_NEAR(first.atS, c.expected, kFrameS + 1e-3);
    }
  }
}

TEST(ShippedChallenges, EveryChallengeNarrationEndsBeforeItsFirstFeedbackAtEveryDifficulty) {
  ShippedContent content;
  int challenges = 0;
  for (const auto& chapter : content.chapters()) {
    for (const auto& m : chapter.media) {
      // A choice challenge speaks on changes of pace, not on the speed challenges' rhythm.
      if (m.type != MediaType::Challenge || m.challengeData.choiceChallenge) continue;
      ++challenges;
      const std::string where = chapter.Name() + ", " + m.name;
      const Sound narration = content.Load(m.narrativeTrackPath);
      ASSERT_GT(narration.rate, 0) << where << ": " << m.narrativeTrackPath;
      const double speechEnd = SpeechEndS(narration);
      for (int d = DifficultyReferences::MinLevel; d <= DifficultyReferences::MaxLevel; ++d) {
        const auto first = FirstFeedback(m.challengeData, static_cast<float>(narration.length()), d);
        EXPECT_TRUE(first.happens) << where << " speaks no feedback at difficulty " << d;
        if (first.happens) {
          EXPECT_LE(speechEnd + kBreathS, first.atS)
              << where << " at difficulty " << d << ": the narration speaks until " << speechEnd
              << " s, a feedback line can start at " << first.atS << " s";
        }
      }
    }
  }
  EXPECT_EQ(challenges, 5);
}

}  // namespace
