/*
 * Checks that measured distance, time and challenge outcomes end up in the run record, first by
 * calling the tracking callback and the challenge event directly and then by playing a whole
 * chapter on simulated speed. Intervals enter through a GameDataManager, pass by way of RunTotals,
 * and are read back from QorRun. Both records are reached through static calls, so the order of
 * Begin, tracking or challenge events, and End decides what is counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "system/ChallengeSystem/RuntimeChallenge.h"
#include "system/ClassSystem/PackageNumbers.h"
#include "system/ClassSystem/QorRun.h"
#include "system/EventSystem/ChapterFixture.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GameData/GameDataManager.h"
#include "system/GameData/RunTotals.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"

using namespace qor;

namespace {

// Both values are amounts for one interval, not running totals: 2.5 m followed by 1.5 m must give
// a run of 4 m.
TrackingEventArgs Interval(float metres, float seconds) {
  TrackingData td;
  td.Distance = metres;
  td.TimeDuration = seconds;
  return TrackingEventArgs(td);
}

}  // namespace

// The game data bridge's run totals reach the run record after every tracking interval,
// through the bridge's own link, with no stand-in connected.
TEST(RunRecordFeed, TheRunTotalsOfTheBridgeFeedTheActiveRun) {
  test::TestWorld w;
  GameDataManager bridge;
  // These five intervals hold 10 m in all. They must neither count now nor turn up in the run
  // begun below, which expects exactly 4 m.
  for (int i = 0; i < 5; ++i) bridge.TrackingSystemCallback(nullptr, Interval(2, 1));
  EXPECT_EQ(RunTotals::DistanceM(), 0) << "no run: nothing counts";

  QorRun::Begin("qor-1807", 1, 0);
  bridge.TrackingSystemCallback(nullptr, Interval(2.5f, 1));
  bridge.TrackingSystemCallback(nullptr, Interval(1.5f, 1));
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 4);
  EXPECT_DOUBLE_EQ(QorRun::DurationS(), 2);
  // 4 / 0.71 is about 5.63, so cutting off the fraction would give 5 steps instead of 6.
  EXPECT_EQ(QorRun::Build(false, "final").activity.steps, 6) << "4 m of 0.71 m steps";

  auto& autopause = w->scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
  autopause.paused = true;
  // If this interval counted, the distance would be 7 m.
  bridge.TrackingSystemCallback(nullptr, Interval(3, 1));
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 4) << "a paused interval does not count";
  autopause.paused = false;

  // A new run restarts the totals from its first interval.
  QorRun::Begin("qor-1807", 2, 0);
  // The zero is read before the new run has an interval, so Begin itself clears the old 4 m. The 1
  // m that follows shows that the sum behind the feed restarted too, or it would read 5 m.
  EXPECT_EQ(QorRun::DistanceM(), 0);
  bridge.TrackingSystemCallback(nullptr, Interval(1, 1));
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 1);
  EXPECT_DOUBLE_EQ(QorRun::DurationS(), 1);

  // After End the two records part: QorRun holds its last 1 m, RunTotals reads 0, and the 9 m
  // interval reaches neither.
  QorRun::End(false);
  bridge.TrackingSystemCallback(nullptr, Interval(9, 1));
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 1) << "the ended run keeps its totals";
  EXPECT_EQ(RunTotals::DistanceM(), 0);
}

TEST(RunRecordFeed, AChallengeEndIsNotedOnlyWhileARunRecords) {
  test::ChapterFixture f;
  f.Media("C0", 0, "Challenge", {{"challengeData", {{"type", "SpeedUp"}}}});
  f.Media("C1", 1, "Challenge", {{"challengeData", {{"type", "KeepPace"}}}});
  f.Media("C2", 2, "Challenge", {{"challengeData", {{"type", "Choice"}}}});
  f.Media("P3", 3, "Part");
  f.Controller();
  EventSystem::StartGameplay();
  ASSERT_TRUE(QorRun::IsActive()) << "the gameplay start opens the run";
  // The run must be closed before the event, since a won challenge noted in an open run would make
  // the count 1.
  QorRun::End(false);
  EventSystem::EndChallengeEvent(true, "SpeedUp");  // no run any more
  EXPECT_EQ(QorRun::ChallengesWon(), 0);

  QorRun::Begin("qor-1807", 1, 1);
  EventSystem::EndChallengeEvent(false, "KeepPace");
  // An empty kind is recorded under the general name "Challenge" and keeps its outcome. The blocks
  // stand in the order of the events.
  EventSystem::EndChallengeEvent(true, "");
  const auto snapshot = QorRun::Snapshot();
  ASSERT_TRUE(snapshot);
  const std::vector<ChallengeBlock> expected{{"KeepPace", false}, {"Challenge", true}};
  EXPECT_EQ(snapshot->challenges, expected);
}

// A chapter played on the simulated detector by a pupil who wins a speed-up at 10 km/h and
// loses a keep-pace at 11 km/h after walking at 7.2 km/h: the real challenges note their kind
// and outcome, the measured distance and time reach the run, and the final package passes.
TEST(RunRecordFeed, APlayedChapterBecomesAPlausibleFinalPackage) {
  test::ChapterFixture f;
  f.Media("Start", 0, "Part", {{"narrativeTrackPath", f.Narration("start", 30)}});
  f.Media("Fart", 1, "Challenge", {{"challengeData", {{"type", "SpeedUp"}, {"duration", 30}}}});
  f.Media("Midt", 2, "Part", {{"narrativeTrackPath", f.Narration("middle", 30)}});
  f.Media("Takt", 3, "Challenge", {{"challengeData", {{"type", "KeepPace"}, {"duration", 30}}}});
  f.Media("Slut", 4, "Part", {{"narrativeTrackPath", f.Narration("end", 8)}});
  auto& controller = f.Controller();
  SystemManager::SetUseDebugSpeed(true);
  EventSystem::StartGameplay();  // opens the run
  auto* pupil = f.w->scene().FindObjectOfType<EditorSpeedObject>();
  ASSERT_NE(pupil, nullptr);
  // A challenge counts as running while a RuntimeChallenge exists in the scene, so waiting for
  // true and then for false spans exactly one challenge.
  auto running = [&] { return !f.w->scene().FindObjectsOfType<RuntimeChallenge>().empty(); };

  const float speeds[] = {10.0f, 11.0f};
  for (float challengeKmh : speeds) {
    // The pupil returns to walking pace, 2 m/s, before each challenge, so that the higher speed is
    // a change made only after the challenge has started.
    pupil->Speed = 7.2f;
    ASSERT_TRUE(f.w->RunUntil(running, 60)) << "the challenge starts";
    pupil->Speed = challengeKmh;
    ASSERT_TRUE(f.w->RunUntil([&] { return !running(); }, 60)) << "the challenge ends";
  }
  pupil->Speed = 7.2f;
  ASSERT_TRUE(f.w->RunUntil([&] { return controller.chapterFinished(); }, 60));
  // The totals are copied before End, because RunTotals cannot be relied on once the run is
  // closed; the first test reads 0 there.
  const double walked = RunTotals::DistanceM();
  const double seconds = RunTotals::DurationS();

  const auto package = QorRun::End(true);
  ASSERT_TRUE(package);
  const std::vector<ChallengeBlock> expected{{"SpeedUp", true}, {"KeepPace", false}};
  EXPECT_EQ(package->challenges, expected);
  EXPECT_GT(walked, 150);
  EXPECT_NEAR(QorRun::DistanceM(), walked, 1e-3) << "the run holds the totals of the bridge";
  EXPECT_NEAR(QorRun::DurationS(), seconds, 1e-3);
  // Only the package is rounded, distance to tenths and duration to whole seconds. The run keeps
  // the finer values, so they are rounded here before comparing.
  EXPECT_EQ(package->activity.distance_m, TenthHalfEven(QorRun::DistanceM()));
  EXPECT_EQ(package->activity.duration_s, static_cast<int>(std::lround(QorRun::DurationS())));
  EXPECT_GT(package->activity.duration_s, 60);
  EXPECT_EQ(QorRun::Validate(package), std::nullopt);
}
