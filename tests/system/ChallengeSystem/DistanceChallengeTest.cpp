/*
 * Runs speed-up and slow-down challenges over scripted speeds and checks their results, log lines,
 * feedback times and handling of a pause. Tests of a whole run share a helper that adds the
 * challenge to a world, runs it to its end and returns the end report; the others hold the
 * challenge or its report themselves to act or measure midway. Expected targets are the limit
 * speed times the judged time, which is the duration less the intro.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"
#include "system/EventSystem/EventSystem.h"
#include "system/ChallengeSystem/TracedChallenge.h"

using namespace qor;
using namespace qor::test;

namespace {

struct DistanceCase {
  ChallengeType type;
  int difficulty;
  float speed;   // m/s, steady over the judged 50 s
  float target;  // m
  bool wins;
};

// The caller owns the world so that it can read the logs after the run. A type other than speed-up
// runs as a slow-down, so only those two make sense here. A run that does not end fails the
// expectation, yet the report is still returned as it stands.
EndReport RunDistance(TestWorld& w, ChallengeType type, float duration, float intro, int difficulty,
                      SpeedTrace trace) {
  EndReport report;
  const auto data = MakeChallenge(type, duration);
  if (type == ChallengeType::SpeedUp)
    AddTraced<SpeedUpChallenge>(*w, data, intro, difficulty, std::move(trace), report);
  else
    AddTraced<SlowDownChallenge>(*w, data, intro, difficulty, std::move(trace), report);
  EXPECT_TRUE(RunToEnd(*w, report));
  return report;
}

// Cruising 2.0 m/s, 60 s with a 10-s intro: 50 s judged.
// Speed-up limit (pace) = goal × 0.95: easy 2.185, medium 2.28, hard 2.375 m/s.
// Slow-down limit (ceiling) = goal × 1.05: easy 1.89, medium 1.785, hard 1.68 m/s.
TEST(DistanceChallenges, WinsAndLossesAtEachDifficulty) {
  // Each pair has one speed on either side of the limit, so a limit that shifts too far flips a
  // result. At medium speed-up, 2.3 × 50 = 115 m passes the 114 m target while 2.26 × 50 = 113 m
  // falls short.
  const std::vector<DistanceCase> cases = {
      {ChallengeType::SpeedUp, 0, 2.2f, 109.25f, true},   {ChallengeType::SpeedUp, 0, 2.15f, 109.25f, false},
      {ChallengeType::SpeedUp, 1, 2.3f, 114.0f, true},    {ChallengeType::SpeedUp, 1, 2.26f, 114.0f, false},
      {ChallengeType::SpeedUp, 2, 2.4f, 118.75f, true},   {ChallengeType::SpeedUp, 2, 2.35f, 118.75f, false},
      {ChallengeType::SlowDown, 0, 1.85f, 94.5f, true},   {ChallengeType::SlowDown, 0, 1.95f, 94.5f, false},
      {ChallengeType::SlowDown, 1, 1.75f, 89.25f, true},  {ChallengeType::SlowDown, 1, 1.82f, 89.25f, false},
      {ChallengeType::SlowDown, 2, 1.66f, 84.0f, true},   {ChallengeType::SlowDown, 2, 1.7f, 84.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ChallengeTypeName(c.type)) + " level " + std::to_string(c.difficulty) + " at " +
                 std::to_string(c.speed));
    TestWorld w;
    const auto r = RunDistance(w, c.type, 60, 10, c.difficulty, Constant(c.speed));
    EXPECT_EQ(r.type, ChallengeTypeName(c.type));
    EXPECT_NEAR(r.target, c.target, 0.01);
    EXPECT_NEAR(r.covered, c.speed * 50, 0.2);
    EXPECT_EQ(r.won, c.wins);
  }
}

TEST(DistanceChallenges, EndLinesNameOutcomeDistanceAndSpeeds) {
  TestWorld w;
  RunDistance(w, ChallengeType::SpeedUp, 60, 10, 1, Constant(2.3f));
  // Speeds are logged in km/h: the limit 2.28 × 3.6 = 8.2 and the goal 2.4 × 3.6 = 8.6.
  EXPECT_TRUE(w.Logged(
      "[Challenge END] SpeedUp → WIN | covered=115 m / target=114 m (win-pace=8.2 km/t, goal=8.6 km/t)"));
  TestWorld w2;
  // Hard slow-down: 1.7 × 50 = 85 m is over the 1.68 × 50 = 84 m allowed, so one metre too many
  // loses.
  RunDistance(w2, ChallengeType::SlowDown, 60, 10, 2, Constant(1.7f));
  EXPECT_TRUE(w2.Logged(
      "[Challenge END] SlowDown → LOSE | covered=85 m / loft=84 m (loft-pace=6.0 km/t, goal=5.8 km/t)"));
}

TEST(DistanceChallenges, StartLinesNameTheGoal) {
  // Medium at cruising 2.0 m/s: speed-up goal 2.4 m/s in km/h, slow-down goal 1.7 in m/s.
  const struct {
    ChallengeType type;
    const char* baseline;
    const char* begin;
  } rows[] = {
      {ChallengeType::SpeedUp, "Challenge Baseline: 8.6 km/t", "Begin Speed Up Challenge"},
      {ChallengeType::SlowDown, "Challenge Baseline: 1.7", "Begin Slow Down Challenge"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(ChallengeTypeName(r.type));
    TestWorld w;
    RunDistance(w, r.type, 20, 0, 1, Constant(2.0f));
    EXPECT_TRUE(w.Logged(r.baseline));
    EXPECT_TRUE(w.Logged(r.begin));
  }
}

TEST(DistanceChallenges, OnlyTheJudgedTimeCounts) {
  // Standing during the intro and fast after wins a speed-up; racing through the intro and
  // slow after wins a slow-down: the intro's distance is not counted.
  {
    TestWorld w;
    // 2.35 × 50 = 117.5 m passes the 114 m target. A target over the full 60 s would be 136.8 m
    // and turn this into a loss.
    const auto r = RunDistance(w, ChallengeType::SpeedUp, 60, 10, 1, Step(0.0f, 10, 2.35f));
    EXPECT_NEAR(r.covered, 117.5f, 0.3);
    EXPECT_TRUE(r.won);
  }
  {
    TestWorld w;
    // 1.7 × 50 = 85 m stays within 89.25 m; the intro's 4.0 × 10 = 40 m would bring it to 125 m.
    const auto r = RunDistance(w, ChallengeType::SlowDown, 60, 10, 1, Step(4.0f, 10, 1.7f));
    EXPECT_NEAR(r.covered, 85.0f, 0.3);
    EXPECT_TRUE(r.won);
  }
}

TEST(DistanceChallenges, AJudgedTimeBelowATenthOfASecondCountsAsATenth) {
  TestWorld w;
  // An intro of 8 s in a 5-s challenge leaves −3 s to judge. The floor of 0.1 s keeps the limit
  // positive, at 0.1785 m, so a pupil standing still is within it.
  const auto r = RunDistance(w, ChallengeType::SlowDown, 5, 8, 1, Constant(0.0f));
  EXPECT_NEAR(r.target, 1.785f * 0.1f, 1e-4);
  EXPECT_TRUE(r.won);
}

TEST(DistanceChallenges, ProjectionJudgesTheSpeedBetweenLimitAndGoalByTheDistanceSoFar) {
  // Medium speed-up at cruising 2.0: goal 2.4, pace 2.28, target 114 m over 50 s.
  TestWorld w;
  EndReport report;
  auto& c = AddTraced<SpeedUpChallenge>(*w, MakeChallenge(ChallengeType::SpeedUp, 60), 10, 1, Constant(2.3f), report);
  // Lets the challenge start before its clock and distance are overwritten by hand.
  w->RunFrames(2);
  c.timer = 30;  // 30 s left: 2.3 × 30 = 69 m to come
  const struct {
    float covered, speed;
    bool losing;
  } rows[] = {
      {40, 2.3f, true},   // 109 m projected
      {50, 2.3f, false},  // 119 m projected
      {60, 2.2f, true},   // below the pace: losing whatever the projection
  };
  for (const auto& r : rows) {
    c.distanceCovered = r.covered;
    // Evaluate returns true for losing, not for winning. Between limit and goal speed it adds
    // speed × time left to the distance so far: 40 + 69 = 109 m misses 114 m, 50 + 69 = 119 m does
    // not.
    EXPECT_EQ(c.Evaluate(r.speed), r.losing) << r.covered << " m at " << r.speed;
  }
  EXPECT_TRUE(w.Logged("[SpeedUp] covered=40 m proj=109 m / target=114 m | v=8.3 km/t rem=30s → LOSE-PROJ"));
  c.distanceCovered = 30;
  EXPECT_FALSE(c.Evaluate(2.5f)) << "105 m projected, but at or above the goal speed only the pace matters";

  // Slow-down, medium: goal 1.7, ceiling 1.785, limit 89.25 m.
  TestWorld w2;
  EndReport report2;
  auto& s = AddTraced<SlowDownChallenge>(*w2, MakeChallenge(ChallengeType::SlowDown, 60), 10, 1, Constant(1.7f),
                                         report2);
  w2->RunFrames(2);
  s.timer = 30;
  // For a slow-down the projection must stay below the limit, so here more distance is worse: 92.5
  // m exceeds 89.25 m and loses.
  s.distanceCovered = 40;  // + 1.75 × 30 = 92.5 m projected
  EXPECT_TRUE(s.Evaluate(1.75f));
  s.distanceCovered = 30;  // 82.5 m projected
  EXPECT_FALSE(s.Evaluate(1.75f));
  // The projection alone would pass, 30 + 1.8 × 30 = 84 m against 89.25 m, so this shows that the
  // ceiling of 1.785 m/s decides by itself.
  EXPECT_TRUE(s.Evaluate(1.8f)) << "above the ceiling";
  EXPECT_TRUE(w2.Logged("[SlowDown] covered=30.0 proj=84.0 / target=89.3 | v=1.8 rem=30s → LOSE-PROJ"));
}

// Gives the times of the log lines that begin with the prefix, in seconds after start. Searching
// from position 0 only matches at the beginning, so an end line that merely contains the
// challenge's name is not counted.
std::vector<double> EvaluationTimes(const TestWorld& w, const std::string& prefix, double start) {
  std::vector<double> out;
  for (const auto& m : w.logs)
    if (m.text.rfind(prefix, 0) == 0) out.push_back(m.gameTime - start);
  return out;
}

TEST(DistanceChallenges, FeedbackStartsOneGracePeriodAfterTheIntroThenEveryThreeSeconds) {
  TestWorld w;
  EndReport report;
  AddTraced<SpeedUpChallenge>(*w, MakeChallenge(ChallengeType::SpeedUp, 45), 6, 1, Constant(2.5f), report);
  w->RunFrames(1);
  const double start = w->clock().time;
  ASSERT_TRUE(RunToEnd(*w, report));
  const auto times = EvaluationTimes(w, "[SpeedUp] ", start);
  ASSERT_GE(times.size(), 3u);
  // 6 s of intro and 12 s of grace put the first evaluation at 18 s.
  EXPECT_NEAR(times[0], 6 + 12, 0.1);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 3, 0.05);
  EXPECT_TRUE(report.won);
}

TEST(DistanceChallenges, PauseHoldsTheClockWhileTheDistanceKeepsCounting) {
  TestWorld w;
  EndReport report;
  AddTraced<SpeedUpChallenge>(*w, MakeChallenge(ChallengeType::SpeedUp, 30), 0, 1, Constant(2.0f), report);
  w->RunFrames(1);
  const double start = w->clock().time;
  w->RunSeconds(10);
  // The 10 s between pause and resume move the end from 30 s to 40 s, and the distance grows to
  // 2.0 × 40 = 80 m instead of 60 m.
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Paused});
  w->RunSeconds(10);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Resumed});
  ASSERT_TRUE(RunToEnd(*w, report));
  EXPECT_NEAR(report.atGameTime - start, 40, 0.1);
  EXPECT_NEAR(report.covered, 2.0f * 40, 0.3);
}

}  // namespace
