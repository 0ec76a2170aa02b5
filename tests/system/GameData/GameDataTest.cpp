/*
 * Feeds hand-made tracking records to GameDataManager and checks where they go: to the event
 * callback as EventData, into the manager's own GameData, and on to the run totals and the trace.
 * The RunTotals tests skip the manager and add intervals directly, watching what is pushed through
 * the RunRecordLink hooks. Those totals are shared static state that belongs to one session id, so
 * a test sets up its World first and then a FakeRun, whose fields it changes to start, end or
 * switch a run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/World.h"
#include "system/GameData/GameDataManager.h"
#include "system/GameData/RunRecordLink.h"
#include "system/GameData/RunTotals.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;
using platform::World;

namespace {

// The first three arguments are all floats and easy to swap: distance, challenge distance, then
// seconds.
TrackingData Record(float distance, float challengeDistance, float seconds, float cruising = 0, float steps = 0) {
  TrackingData td;
  td.Distance = distance;
  td.ChallengeDistance = challengeDistance;
  td.TimeDuration = seconds;
  td.CruisingSpeed = cruising;
  td.Steps = steps;
  return td;
}

// A stand-in run record on the link: whether a run is active, its session id, and every
// push of totals. Connected while the world lives; given a session id, a run is active.
struct FakeRun {
  bool active = false;
  std::string sessionId;
  std::vector<std::tuple<float, float, float>> pushes;
  std::vector<TrackingData> samples;
  FakeRun() { Connect(); }
  explicit FakeRun(std::string id) : active(true), sessionId(std::move(id)) { Connect(); }
  // The hooks capture this, so a copy would leave them reading and writing the first object.
  FakeRun(const FakeRun&) = delete;
  FakeRun& operator=(const FakeRun&) = delete;
  void Connect() {
    auto& h = RunRecordLink::hooks();
    // The fields are read at the time of the call, so a test can change active or sessionId
    // between two intervals and the next interval sees it.
    h.isActive = [this] { return active; };
    h.sessionId = [this] { return sessionId; };
    // The order is distance, steps, seconds; the std::get indexes in the tests below rely on it.
    h.setTotals = [this](float d, float s, float t) { pushes.emplace_back(d, s, t); };
    h.traceSample = [this](const TrackingData& td) { samples.push_back(td); };
  }
};

}  // namespace

TEST(GameDataManager, HandsEveryRecordOnAsEventDataWithTheClampedChallengeSpeed) {
  World w;
  GameDataManager gdm;
  std::vector<std::pair<const void*, EventData>> got;
  gdm.SetEventSystemCallback([&](const void* sender, const EventDataEventArgs& e) { got.emplace_back(sender, e.EventData); });

  // Both records last 1 s, so metres and m/s have the same number. CurrentSpeed follows the
  // challenge distance (9, clamped to 7) and ObjectiveCurrentSpeed the plain distance (4).
  gdm.TrackingSystemCallback(nullptr, TrackingEventArgs(Record(4, 9, 1, 2.5f, 6)));
  gdm.TrackingSystemCallback(nullptr, TrackingEventArgs(Record(9, 1.5f, 1, 2.6f, 13)));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, &gdm);
  const EventData& a = got[0].second;
  EXPECT_FLOAT_EQ(a.CurrentSpeed, 7) << "challenge speed clamped to 7 m/s";
  EXPECT_FLOAT_EQ(a.ObjectiveCurrentSpeed, 4);
  EXPECT_FLOAT_EQ(a.Distance, 4);
  EXPECT_FLOAT_EQ(a.Steps, 6);
  EXPECT_FLOAT_EQ(a.TimeDuration, 1);
  EXPECT_FLOAT_EQ(a.CruisingSpeed, 2.5f);
  EXPECT_EQ(a.DifficultySpeed, 0);
  const EventData& b = got[1].second;
  EXPECT_FLOAT_EQ(b.Distance, 9) << "the distance itself is passed unclamped";
  EXPECT_FLOAT_EQ(b.ObjectiveCurrentSpeed, 7);
  EXPECT_FLOAT_EQ(b.CurrentSpeed, 1.5f);

  // GameData holds the latest record, not a sum or a mean: steps are 13, not 6 + 13, and
  // AverageSpeed is the second record's 9 m/s clamped to 7.
  const GameData gd = gdm.GameData();
  EXPECT_FLOAT_EQ(gd.AverageSpeed, 7);
  EXPECT_FLOAT_EQ(gd.CurrentSpeed, 1.5f);
  EXPECT_FLOAT_EQ(gd.CruisingSpeed, 2.6f);
  EXPECT_FLOAT_EQ(gd.Steps, 13);
  EXPECT_EQ(gd.DifficultySpeed, 0);
}

// With no event callback set, the manager must still update its data, the totals and the trace.
TEST(GameDataManager, FeedsTheRunTotalsAndTheTraceWithoutAnyCallback) {
  World w;
  FakeRun run("s1");
  GameDataManager gdm;
  gdm.TrackingSystemCallback(nullptr, TrackingEventArgs(Record(3, 3, 2, 1, 4)));
  EXPECT_FLOAT_EQ(gdm.GameData().Distance, 3);
  EXPECT_DOUBLE_EQ(RunTotals::DistanceM(), 3);
  EXPECT_DOUBLE_EQ(RunTotals::DurationS(), 2);
  ASSERT_EQ(run.samples.size(), 1u);
  EXPECT_FLOAT_EQ(run.samples[0].Distance, 3);
}

TEST(GameDataManager, RelaysTheCruisingSwitchToTracking) {
  World w;
  GameDataManager gdm;
  gdm.CruisingEnablerCallback(nullptr, CruisingEnablerEventArgs{false});  // no tracking yet: ignored
  TrackingSystem::Instantiate(nullptr);
  ASSERT_TRUE(TrackingSystem::Controller()->cruisingAllowed());
  // The same call as before Instantiate, but now there is a controller to receive it.
  gdm.CruisingEnablerCallback(nullptr, CruisingEnablerEventArgs{false});
  EXPECT_FALSE(TrackingSystem::Controller()->cruisingAllowed());
  gdm.CruisingEnablerCallback(nullptr, CruisingEnablerEventArgs{true});
  EXPECT_TRUE(TrackingSystem::Controller()->cruisingAllowed());
}

TEST(RunTotals, StayEmptyAndSilentWithoutAnActiveRun) {
  World w;
  FakeRun run;
  for (int i = 0; i < 100; ++i) RunTotals::AddInterval(1.5f, 1);
  EXPECT_EQ(RunTotals::DistanceM(), 0);
  EXPECT_EQ(RunTotals::DurationS(), 0);
  EXPECT_TRUE(run.pushes.empty());

  // A run that ends empties the totals at the next interval.
  run.active = true;
  run.sessionId = "a";
  RunTotals::AddInterval(5, 1);
  run.active = false;
  // This interval finds the run over: it clears the totals and the run id, is not counted itself
  // and pushes nothing, so the one push from the active interval remains.
  RunTotals::AddInterval(5, 1);
  EXPECT_EQ(RunTotals::DistanceM(), 0);
  EXPECT_EQ(RunTotals::RunId(), "");
  EXPECT_EQ(run.pushes.size(), 1u);
}

TEST(RunTotals, FollowTheSessionIdAndPushAfterEveryInterval) {
  World w;
  FakeRun run("first");
  RunTotals::AddInterval(7.1f, 1);
  RunTotals::AddInterval(7.1f, 1);
  EXPECT_NEAR(RunTotals::DistanceM(), 14.2, 1e-5);
  // Steps are derived from the distance, not counted: 14.2 m / 0.71 m = 20.
  EXPECT_NEAR(RunTotals::Steps(), 20, 1e-4);
  // A new id restarts the totals at the next interval, which then counts for the new run: 2 m and
  // 3 s, not 16.2 m and 5 s.
  run.sessionId = "second";
  RunTotals::AddInterval(2, 3);
  EXPECT_EQ(RunTotals::RunId(), "second");
  EXPECT_DOUBLE_EQ(RunTotals::DistanceM(), 2);
  EXPECT_DOUBLE_EQ(RunTotals::DurationS(), 3);
  ASSERT_EQ(run.pushes.size(), 3u);
  // Each push carries the running totals, so the second one holds 14.2 m, not its own 7.1 m.
  EXPECT_NEAR(std::get<0>(run.pushes[1]), 14.2f, 1e-5);
  EXPECT_NEAR(std::get<1>(run.pushes[1]), 20.0f, 1e-4);
  EXPECT_FLOAT_EQ(std::get<2>(run.pushes[1]), 2);
  // Tuples compare exactly, so the expected steps are divided as double and only then narrowed to
  // float.
  EXPECT_EQ(run.pushes[2], std::make_tuple(2.0f, static_cast<float>(2.0 / RunTotals::StepLengthMetres), 3.0f));
}

TEST(RunTotals, SkipPausedAndUnusableIntervals) {
  World w;
  FakeRun run("s");
  auto& autopause = w.scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
  RunTotals::AddInterval(10, 5);

  // Each flag is tried alone, since either one is enough to stop the counting.
  for (int which = 0; which < 2; ++which) {
    (which == 0 ? autopause.paused : autopause.manuallyPaused) = true;
    const auto before = run.pushes.size();
    RunTotals::AddInterval(10, 5);
    EXPECT_DOUBLE_EQ(RunTotals::DistanceM(), 10) << which;
    EXPECT_DOUBLE_EQ(RunTotals::DurationS(), 5) << which;
    ASSERT_EQ(run.pushes.size(), before + 1) << "the unchanged totals are still pushed";
    EXPECT_EQ(run.pushes.back(), std::make_tuple(10.0f, static_cast<float>(10 / 0.71f), 5.0f));
    // Clears both flags, so the second round tests only its own flag and the table below runs
    // unpaused.
    autopause.paused = autopause.manuallyPaused = false;
  }

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float metres, seconds;
    double addsMetres, addsSeconds;
  };
  // Metres and seconds are judged separately: 120.5 s is over the limit of 120 and is dropped
  // while its metre still counts, and -1 s does not cost the 2 m beside it. Negative, NaN and
  // infinite values add nothing.
  for (const Case c : {Case{1, 120, 1, 120}, Case{1, 120.5f, 1, 0}, Case{-3, 1, 0, 1}, Case{0, 0, 0, 0},
                       Case{nan, nan, 0, 0}, Case{inf, inf, 0, 0}, Case{2, -1, 2, 0}}) {
    // The totals carry over from case to case, so each case is checked by its difference.
    const double d0 = RunTotals::DistanceM(), t0 = RunTotals::DurationS();
    RunTotals::AddInterval(c.metres, c.seconds);
    EXPECT_DOUBLE_EQ(RunTotals::DistanceM() - d0, c.addsMetres) << c.metres << " m " << c.seconds << " s";
    EXPECT_DOUBLE_EQ(RunTotals::DurationS() - t0, c.addsSeconds) << c.metres << " m " << c.seconds << " s";
  }
}

TEST(RunTotals, SummaryRoundsHalvesToEven) {
  World w;
  FakeRun run("s");
  // Values ending in .5 are exact in binary, so the halves are real ties: 12.5 goes down to 12 and
  // 7.5 up to 8. In the next step 13.5 goes up to 14 and 8.5 down to 8.
  RunTotals::AddInterval(12.5f, 7.5f);  // 17.6 steps
  EXPECT_EQ(RunTotals::Summary(), "12 m - 8 s - 18 skridt");
  RunTotals::AddInterval(1, 1);  // 13.5 m, 8.5 s, 19.01 steps
  EXPECT_EQ(RunTotals::Summary(), "14 m - 8 s - 19 skridt");
  RunTotals::Clear();
  EXPECT_EQ(RunTotals::Summary(), "0 m - 0 s - 0 skridt");
}
