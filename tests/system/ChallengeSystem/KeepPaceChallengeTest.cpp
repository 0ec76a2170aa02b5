/*
 * Runs KeepPaceChallenge on a speed trace given as a function of challenge time and checks the
 * band, the judged time and the spoken feedback. A test adds the challenge with its intro delay,
 * difficulty and trace, runs frames until the end is reported, and then reads the EndReport and
 * the log. The report is filled through a pointer, so it must live as long as the challenge can
 * still end. Evaluations are found by their "[KeepPace] " log prefix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/EventSystem/EventSystem.h"
#include "system/Misc/Configurations.h"
#include "system/ChallengeSystem/TracedChallenge.h"

using namespace qor;
using namespace qor::test;

namespace {

struct KeepPaceCase {
  const char* name;
  int difficulty;
  SpeedTrace trace;
  bool wins;
};

// Cruising 2.0 m/s; bands: easy 1.5-2.5, medium 1.6-2.4, hard 1.7-2.3. 60 s with a 10-s intro.
TEST(KeepPaceChallenge, WinsAndLossesAtEachDifficulty) {
  // The judged time is 50 s, from 10 s to 60 s, and 40 % of it must be in band. Leaving the band
  // at 35 s gives about 25 s, or 50 %, and wins; leaving at 25 s gives about 15 s, or 30 %, and
  // loses.
  const std::vector<KeepPaceCase> cases = {
      {"easy, steady near the top of the band", 0, Constant(2.35f), true},
      {"easy, above the band", 0, Constant(2.6f), false},
      {"easy, just inside the bottom", 0, Constant(1.55f), true},
      {"medium, inside", 1, Constant(2.3f), true},
      {"medium, above", 1, Constant(2.5f), false},
      {"medium, in band until 35 s then away", 1, Step(2.0f, 35, 3.0f), true},
      {"medium, in band until 25 s then away", 1, Step(2.0f, 25, 3.0f), false},
      {"hard, inside", 2, Constant(2.25f), true},
      {"hard, what easy allows", 2, Constant(2.35f), false},
      {"hard, too slow", 2, Constant(1.65f), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that clock, log and report start afresh.
    TestWorld w;
    EndReport report;
    AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 60), 10, c.difficulty, c.trace, report);
    ASSERT_TRUE(RunToEnd(*w, report));
    EXPECT_EQ(report.type, "KeepPace");
    EXPECT_EQ(report.won, c.wins) << "fraction in band " << report.fraction;
    EXPECT_NEAR(report.scoredTime, 50, 0.1) << "judged time is the duration after the intro";
  }
}

TEST(KeepPaceChallenge, BandFollowsCruisingSpeedAndDifficulty) {
  const struct {
    int difficulty;
    float min, max;
  } rows[] = {{0, 1.5f, 2.5f}, {1, 1.6f, 2.4f}, {2, 1.7f, 2.3f}};
  for (const auto& r : rows) {
    TestWorld w;
    EndReport report;
    auto& c = AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 60), 0, r.difficulty,
                                           Constant(2.0f), report);
    // The band is worked out by the running challenge, so frames must pass before it can be read.
    w->RunFrames(2);
    EXPECT_NEAR(c.speedGoalMin, r.min, 1e-5);
    EXPECT_NEAR(c.speedGoalMax, r.max, 1e-5);
  }
}

TEST(KeepPaceChallenge, StartAndEndLinesNameTheBandAndTheShareInIt) {
  TestWorld w;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 30), 0, 1, Constant(2.0f), report);
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_TRUE(w.Logged("Challenge Baseline: Min 1.6 / Max 2.4"));
  EXPECT_TRUE(w.Logged("Begin Keep pace Challenge"));
  // The log gives the band in km/h: 1.6 × 3.6 = 5.76 and 2.4 × 3.6 = 8.64, rounded to 5.8 and 8.6.
  EXPECT_TRUE(w.Logged("[Challenge END] KeepPace → WIN | tid-i-bånd=100 % (krav 40 %) | bånd 5.8–8.6 km/t"));
}

// The pupil is far off until `switchAt`, then in the band; the smoothed speed enters the easy
// band 2.5 s later. 60 s with a 10-s intro: 20.5 s in band is 41 % (win), 19.5 s is 39 %.
TEST(KeepPaceChallenge, FortyPercentOfTheJudgedTimeWins) {
  const struct {
    float switchAt;
    bool wins;
  } rows[] = {{37.0f, true}, {38.0f, false}};
  for (const auto& r : rows) {
    TestWorld w;
    EndReport report;
    AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 60), 10, 0, Step(3.0f, r.switchAt, 2.0f),
                                 report);
    ASSERT_TRUE(RunToEnd(*w, report));
    // The limit is 20 s, half a second from either expected value, so the tolerance of 0.15 s
    // cannot hide a wrong verdict.
    EXPECT_NEAR(report.inBandTime, r.wins ? 20.5f : 19.5f, 0.15f);
    EXPECT_EQ(report.won, r.wins);
    EXPECT_TRUE(w.CountLogsStartingWith(r.wins ? "[Challenge END] KeepPace → WIN" : "[Challenge END] KeepPace → LOSE"));
  }
}

TEST(KeepPaceChallenge, TimeBeforeTheIntroDelayIsNotJudged) {
  // Far off during the 12-s intro, in band after: only the judged 18 s count.
  TestWorld w;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 30), 12, 1, Step(0.0f, 12, 2.0f), report);
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_NEAR(report.scoredTime, 18, 0.1);
  // The smoothed speed climbs from 0 and reaches the band some time after the switch, so the share
  // stays below 1. The bound allows 4.5 s of the 18 s for that.
  EXPECT_GT(report.fraction, 0.75f);
  EXPECT_TRUE(report.won);
}

TEST(KeepPaceChallenge, NoJudgedTimeLoses) {
  TestWorld w;
  EndReport report;
  // The challenge ends at 5 s, before its 6-s intro is over, so nothing is judged. The fraction
  // must then be 0, not the result of a division by zero.
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 5), 6, 1, Constant(2.0f), report);
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_FALSE(report.won);
  EXPECT_FLOAT_EQ(report.fraction, 0);
}

// Challenge times of the routine's evaluations, from the log.
std::vector<double> EvaluationTimes(const TestWorld& w, double startGameTime) {
  std::vector<double> out;
  for (const auto& m : w.logs)
    if (m.text.rfind("[KeepPace] ", 0) == 0) out.push_back(m.gameTime - startGameTime);
  return out;
}

TEST(KeepPaceChallenge, FeedbackStartsAfterSevenSecondsAndTheGracePeriodThenEveryThreeSeconds) {
  TestWorld w;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 40), 8, 1, Constant(2.0f), report);
  // One frame is run first, so that the clock shows the time of the challenge's first frame and
  // not of its creation.
  w->RunFrames(1);
  const double start = w->clock().time;  // the challenge's first frame
  ASSERT_TRUE(RunToEnd(*w, report));
  const auto times = EvaluationTimes(w, start);
  ASSERT_GE(times.size(), 3u);
  // The 8-s intro does not move the first evaluation, which comes at 19 s.
  EXPECT_NEAR(times[0], 7 + 12, 0.1);  // default grace period 12 s
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 3, 0.05);
  EXPECT_LE(times.back(), 40);
}

TEST(KeepPaceChallenge, FeedbackNeedsOneGracePeriodLeftAfterItsStart) {
  const struct {
    float duration;
    bool evaluates;
  } rows[] = {{30, false}, {31.5f, true}};  // first evaluation at 19 s needs 12 s left
  for (const auto& r : rows) {
    TestWorld w;
    EndReport report;
    AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, r.duration), 0, 1, Constant(2.0f), report);
    ASSERT_TRUE(RunToEnd(*w, report));
    EXPECT_EQ(w.CountLogsStartingWith("[KeepPace] ") > 0, r.evaluates) << "duration " << r.duration;
  }
}

TEST(KeepPaceChallenge, GracePeriodComesFromTheConfiguration) {
  TestWorld w;
  // Added before the challenge, so the value is there from the first frame on.
  w->scene().CreateObject("Configurations").AddComponent<Configurations>().challengeFeedbackGracePeriode = 4;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 30), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  const double start = w->clock().time;
  ASSERT_TRUE(RunToEnd(*w, report));
  const auto times = EvaluationTimes(w, start);
  ASSERT_FALSE(times.empty());
  EXPECT_NEAR(times[0], 7 + 4, 0.1);
}

// Clearly too fast the whole time (medium band 1.6-2.4, clearly out above 2.52): the
// correction is spoken at every second evaluation while the challenge can still be won, and
// no longer once it is lost (required 20.4 s of 51, none in band: lost with under 20.4 s left).
TEST(KeepPaceChallenge, ContinuedCorrectionsComeEverySecondEvaluationUntilTheChallengeIsLost) {
  TestWorld w;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 60), 9, 1, Constant(3.0f), report);
  ASSERT_TRUE(RunToEnd(*w, report));
  std::vector<char> pattern;  // per evaluation: 'N' correction, '-' none
  std::vector<std::string> verdicts;
  for (std::size_t i = 0; i < w.logs.size(); ++i) {
    const auto& t = w.logs[i].text;
    if (t.rfind("[KeepPace] ", 0) != 0) continue;
    // The verdict is the last word of the line.
    verdicts.push_back(t.substr(t.rfind(' ') + 1));
    // A correction is logged directly after the evaluation that caused it, so the next entry tells
    // whether there was one. The last entry has no successor, hence the bounds check.
    const bool corrected = i + 1 < w.logs.size() && w.logs[i + 1].text == "Negative Feedback (for hurtig)";
    pattern.push_back(corrected ? 'N' : '-');
  }
  // Evaluations at 19, 22, ..., 58 s; winnable up to 37 s.
  ASSERT_EQ(std::string(pattern.begin(), pattern.end()), "N-N-N-N-------");
  EXPECT_EQ(verdicts.front(), "KURS");
  // At 37 s there are 23 s left, enough for the 20.4 s required. At 40 s there are 20 s left, so
  // that evaluation and the later ones find the challenge lost.
  EXPECT_EQ(verdicts.back(), "TABT");
  EXPECT_FALSE(report.won);
}

TEST(KeepPaceChallenge, VerdictPressedWhileWinnableLostAfterwardsWithoutCorrection) {
  // Required 0.4 × 50 s = 20 s, 2 s in band so far, clearly too fast.
  TestWorld w;
  EndReport report;
  auto& c = AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 60), 10, 1, Constant(3.0f), report);
  // Lets the challenge start and set its band before the test overwrites its running values by
  // hand.
  w->RunFrames(2);
  c.inBandTime = 2;
  c.smoothed = 3.0f;
  // With 19 s left, 2 + 19 = 21 s can still reach the required 20 s.
  c.timer = 60 - 19;
  c.Evaluate();
  EXPECT_TRUE(w.Logged("[KeepPace] nu=10.8 i [5.8,8.6] km/t (for hurtig) | bånd-tid=2s/krav=20s, rest=19s → PRESSET"));
  EXPECT_EQ(w.CountLogsStartingWith("Negative Feedback (for hurtig)"), 1);
  // With 17 s left, 2 + 17 = 19 s can no longer reach 20 s.
  c.timer = 60 - 17;
  c.Evaluate();
  EXPECT_EQ(w.logs.back().text,
            "[KeepPace] nu=10.8 i [5.8,8.6] km/t (for hurtig) | bånd-tid=2s/krav=20s, rest=17s → TABT")
      << "no correction follows";
  EXPECT_EQ(w.CountLogsStartingWith("Negative Feedback"), 1);
}

TEST(KeepPaceChallenge, APupilTenPercentTooFastIsOutOfBandButNotClearlyOut) {
  // Hard band 1.7-2.3 at cruising 2.0; 2.4 is above 2.3 but below 2.3 × 1.05 = 2.415.
  TestWorld w;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 40), 0, 2, Constant(2.4f), report);
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_GT(w.CountLogsStartingWith("[KeepPace] nu=8.6 i [6.1,8.3] km/t (for hurtig)"), 0);
  // Between the edge of the band and the clearly-out limit the pupil is evaluated but hears
  // neither correction nor praise.
  EXPECT_EQ(w.CountLogsStartingWith("Negative Feedback"), 0);
  EXPECT_EQ(w.CountLogsStartingWith("Positive Feedback"), 0);
}

TEST(KeepPaceChallenge, PauseHoldsTheChallengeClock) {
  TestWorld w;
  EndReport report;
  AddTraced<KeepPaceChallenge>(*w, MakeChallenge(ChallengeType::KeepPace, 30), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  const double start = w->clock().time;
  w->RunSeconds(10);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Paused});
  w->RunSeconds(8);
  // If this state resumed the challenge, the clock would be held for 8 s instead of 10 s and the
  // end would come at 38 s.
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Stopped});  // ignored
  w->RunSeconds(2);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Resumed});
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_NEAR(report.atGameTime - start, 30 + 10, 0.1);
  // The 10 s on hold are not added to the judged time either.
  EXPECT_NEAR(report.scoredTime, 30, 0.1);
  EXPECT_TRUE(report.won);
}

}  // namespace
