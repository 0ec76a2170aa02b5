#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/AudioSystem/AudioSystem.h"
#include "system/Misc/Configurations.h"
#include "system/ChallengeSystem/FeedbackClips.h"
#include "system/ChallengeSystem/TracedChallenge.h"

using namespace qor;
using namespace qor::test;

namespace {

// Challenges with own one-second lines, so that spoken feedback sets the repeat clocks.
class FeedbackRhythm : public ::testing::Test {
 protected:
  TestWorld w;
  ClipRoot clips{w};
  AudioSystem& audio = AudioSystem::CreateInScene(*w);
  EndReport report;

  ChallengeData WithLines(ChallengeType type, float duration) {
    auto d = MakeChallenge(type, duration);
    d.positiveFeedback = {clips.Clip("Lines/yes", 1)};
    d.negativeFeedback = {clips.Clip("Lines/no", 1)};
    return d;
  }
  // Kind of feedback given by the last evaluation: 'P' praise, 'N' correction, '-' none.
  char Given(std::size_t logsBefore) const {
    for (std::size_t i = logsBefore; i < w.logs.size(); ++i) {
      if (w.logs[i].text == "Positive Feedback") return 'P';
      if (w.logs[i].text.rfind("Negative Feedback", 0) == 0) return 'N';
    }
    return '-';
  }
};

TEST_F(FeedbackRhythm, KeepPacePraiseRepeatsAfterNineSecondsAndFollowsACorrectionAtOnce) {
  auto& c = AddTraced<KeepPaceChallenge>(*w, WithLines(ChallengeType::KeepPace, 60), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  // The routine itself starts at 19 s; these evaluations come before it.
  const struct {
    double wait;  // seconds before the evaluation
    float smoothed;
    char given;
  } steps[] = {
      {0, 2.0f, 'P'}, {3, 2.0f, '-'}, {3, 2.0f, '-'}, {3.1, 2.0f, 'P'},  // nine seconds after the first
      {1.5, 3.0f, 'N'},                                                  // clearly too fast
      {1.5, 2.0f, 'P'},                                                  // back in band: praised at once
  };
  std::string got, want;
  for (const auto& s : steps) {
    w->RunSeconds(s.wait);
    c.smoothed = s.smoothed;
    const auto before = w.logs.size();
    c.Evaluate();
    got += Given(before);
    want += s.given;
  }
  EXPECT_EQ(got, want);
}

TEST_F(FeedbackRhythm, DistanceCorrectionRepeatsAfterNineSecondsAndAChangeToWinningPraisesAtOnce) {
  // A grace period longer than the test keeps the routine from evaluating in between.
  w->scene().CreateObject("Configurations").AddComponent<Configurations>().challengeFeedbackGracePeriode = 100;
  auto& c = AddTraced<SpeedUpChallenge>(*w, WithLines(ChallengeType::SpeedUp, 60), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  const struct {
    double wait;
    float speed;  // pace 2.28, goal 2.4
    char given;
  } steps[] = {
      {0, 2.0f, 'N'}, {3, 2.0f, '-'}, {3, 2.0f, '-'}, {3.1, 2.0f, 'N'},  // repeated after nine seconds
      {3, 2.6f, 'P'},                                                    // winning: praise at once
      {3, 2.6f, '-'}, {3, 2.0f, 'N'},                                    // losing again: corrected at once
  };
  std::string got, want;
  for (const auto& s : steps) {
    w->RunSeconds(s.wait);
    c.distanceCovered = 2.3f * c.timer;
    const auto before = w.logs.size();
    c.Evaluate(s.speed);
    got += Given(before);
    want += s.given;
  }
  EXPECT_EQ(got, want);
}

TEST_F(FeedbackRhythm, TheFeedbackLineStopsWhenTheChallengeEnds) {
  auto d = WithLines(ChallengeType::SpeedUp, 20);
  AddTraced<SpeedUpChallenge>(*w, d, 0, 1, Constant(2.0f), report);
  w->RunSeconds(19.9);
  AudioSystem::PlayFeedback(AudioSystem::LoadClip("Lines/no"));
  ASSERT_TRUE(AudioSystem::IsFeedbackPlaying());
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_FALSE(AudioSystem::IsFeedbackPlaying());
}

TEST_F(FeedbackRhythm, RewindMovesTheSpeedChallengeClockButKeepsTheDistance) {
  AddTraced<SpeedUpChallenge>(*w, MakeChallenge(ChallengeType::SpeedUp, 30), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  const double start = w->clock().time;
  w->RunSeconds(20);
  AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{5});
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_NEAR(report.atGameTime - start, 35, 0.1);
  EXPECT_NEAR(report.covered, 2.0f * 35, 0.3) << "distance counted before the rewind is kept";
}

TEST_F(FeedbackRhythm, KeepPaceDoesNotFollowTheRewindEvent) {
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 30), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  const double start = w->clock().time;
  w->RunSeconds(20);
  AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{5});
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_NEAR(report.atGameTime - start, 30, 0.1);
}

}  // namespace
