/*
 * Drives a run through its life and checks the package built from it. Begin opens a run with a new
 * id, the recording calls fill in totals, stops, challenges and quiz, and Snapshot, End or Build
 * turn that state into a SessionPackage. The calls are static and share one current run, so the
 * tests that record create a world first and count on a new world having no run. Recording works
 * only between Begin and End, while reading still works afterwards. The remaining tests cover the
 * rounding, the limits and the clock that supply the package's numbers and times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>

#include "platform/core/World.h"
#include "system/ClassSystem/PackageNumbers.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/RunClock.h"

using namespace qor;
using qor::test::RunWorld;

namespace {

// Accepts lower-case hex only. The third group must open with 4, the version, and the fourth with
// 8, 9, a or b, the variant. The pattern is static so that it is compiled once, as one test calls
// this in a loop of 200.
bool IsUuid4(const std::string& id) {
  static const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(id, form);
}

}  // namespace

TEST(QorRun, BeginGivesEachRunAFreshVersion4IdAndLogsTheStart) {
  RunWorld r;
  QorRun::Begin("qor-1807", 2, 1);
  const std::string first = QorRun::SessionId();
  EXPECT_TRUE(IsUuid4(first)) << first;
  EXPECT_TRUE(r.w.Logged("[QOR] Run started -- session " + first + ", qor-1807 ch. 2"));
  EXPECT_TRUE(QorRun::IsActive());

  // The set starts with the first id, so 200 further runs must bring it to 201; a single repeat
  // would leave it smaller. Begin is called again without End, which is allowed.
  std::set<std::string> ids{first};
  for (int i = 0; i < 200; ++i) {
    QorRun::Begin("qor-1943", 0);
    ASSERT_TRUE(IsUuid4(QorRun::SessionId())) << QorRun::SessionId();
    ids.insert(QorRun::SessionId());
  }
  EXPECT_EQ(ids.size(), 201u) << "every Begin makes a new id";
}

TEST(QorRun, SessionIdsDifferBetweenRunsWithTheSameSeedAndNeedNoRandomService) {
  // Two simulator runs (or two phones) with the same seed must not share a session id: the
  // second package would replace the first in the queue and on the server.
  std::string seeded[2];
  // Each world lives for one pass of the loop, so the id is copied out before the world goes. An
  // id drawn from the world's seeded random numbers would come out the same in both passes.
  for (auto& id : seeded) {
    test::TestWorld w(platform::PlatformKind::Simulator, 42);
    QorRun::Begin("s", 0);
    id = QorRun::SessionId();
    EXPECT_TRUE(IsUuid4(id)) << id;
  }
  EXPECT_NE(seeded[0], seeded[1]);

  // With no services registered, Begin must still find its randomness elsewhere and not fail.
  platform::World bare;  // no services at all
  QorRun::Begin("s", 0);
  EXPECT_TRUE(IsUuid4(QorRun::SessionId())) << QorRun::SessionId();
}

TEST(QorRun, BeginClampsTheChapterAndTheDifficulty) {
  // Chapters are raised to at least 0, and difficulties are held within 0 to 2, which the package
  // writes as easy, medium and hard. Chapter 3 with difficulty 5 is therefore stored as 3 and 2,
  // and -3 with -1 as 0 and 0.
  const struct {
    const char* story;
    int chapter, difficulty;
    int storedChapter, storedDifficulty;
    const char* wireDifficulty;
  } rows[] = {{"qor-1807", 3, 5, 3, 2, "hard"}, {"", -3, -1, 0, 0, "easy"}, {"qor-1943", 1, 1, 1, 1, "medium"},
              {"qor-1943", 0, 2, 0, 2, "hard"}};
  RunWorld r;
  for (const auto& row : rows) {
    QorRun::Begin(row.story, row.chapter, row.difficulty);
    EXPECT_EQ(QorRun::StoryId(), row.story);
    EXPECT_EQ(QorRun::Chapter(), row.storedChapter);
    EXPECT_EQ(QorRun::Difficulty(), row.storedDifficulty);
    const SessionPackage p = QorRun::Build(false, "final");
    EXPECT_EQ(p.session.chapter, row.storedChapter);
    EXPECT_EQ(p.session.difficulty, row.wireDifficulty);
    EXPECT_EQ(p.session.story_id, row.story);
  }
  // In the two-argument form the second number is the difficulty, not the chapter.
  QorRun::Begin("qor-1807", 1);
  EXPECT_EQ(QorRun::Chapter(), 0) << "the short form knows no chapter";
  EXPECT_EQ(QorRun::Difficulty(), 1);
}

TEST(QorRun, ABeginWhileRecordingStartsAFreshRun) {
  RunWorld r;
  QorRun::Begin("qor-1807", 1, 2);
  const std::string first = QorRun::SessionId();
  // Totals, stops, challenges and quiz all get a value other than their default here, so anything
  // the next Begin fails to clear shows up in the package below.
  QorRun::SetTotals(500, 700, 300);
  QorRun::NoteStop();
  QorRun::NoteChallenge("SpeedUp", true);
  QorRun::SetQuiz(3, 10);

  QorRun::Begin("qor-1943", 2, 0);
  EXPECT_NE(QorRun::SessionId(), first);
  const SessionPackage p = QorRun::Build(false, "final");
  EXPECT_EQ(p.activity.distance_m, 0);
  EXPECT_EQ(p.activity.steps, 0);
  EXPECT_EQ(p.activity.duration_s, 0);
  EXPECT_EQ(p.activity.stops, 0);
  EXPECT_TRUE(p.challenges.empty());
  EXPECT_EQ(p.quiz.correct, 0);
  EXPECT_EQ(p.quiz.total, 0);
  EXPECT_EQ(p.session.story_id, "qor-1943");
}

TEST(QorRun, EndGivesTheFinalPackageOnceAndThenWarns) {
  RunWorld r;
  // Without a run End returns an empty optional and logs a warning; it does not build an empty
  // package.
  EXPECT_FALSE(QorRun::End(true)) << "no run yet";
  EXPECT_TRUE(r.w.Logged("[QOR] End() without a started run."));
  QorRun::Begin("qor-1807", 1, 0);
  const std::string id = QorRun::SessionId();
  QorRun::SetTotals(40, 56, 20);
  const auto package = QorRun::End(true);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->session.status, "final");
  EXPECT_TRUE(package->session.chapter_completed);
  EXPECT_EQ(package->session.id, id);
  EXPECT_FALSE(QorRun::IsActive());
  // Still 1, because the successful End in between must not warn.
  EXPECT_EQ(r.w.CountLogsStartingWith("[QOR] End() without"), 1);
  EXPECT_FALSE(QorRun::End(true)) << "the second End has nothing to end";
  EXPECT_EQ(r.w.CountLogsStartingWith("[QOR] End() without"), 2);

  // The last run stays readable until the next Begin.
  EXPECT_EQ(QorRun::SessionId(), id);
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 40);
  EXPECT_DOUBLE_EQ(QorRun::DurationS(), 20);
  // Build does not need an active run and takes completion and status from its arguments, so it
  // can be used to inspect a run that has ended.
  EXPECT_EQ(QorRun::Build(false, "final").activity.steps, 56);
}

TEST(QorRun, ASnapshotLeavesTheRunRecordingAndDoesNotChangeLater) {
  RunWorld r;
  EXPECT_FALSE(QorRun::Snapshot()) << "no run, no snapshot";
  QorRun::Begin("qor-1807", 2, 1);
  QorRun::SetTotals(120, 169, 60);
  QorRun::NoteChallenge("SpeedUp", true);
  // Waiting moves the UTC clock from 08:15:02 to 08:16:02, which the snapshot takes as its end
  // time. The duration in the package is separate: it comes from SetTotals, so a test has to set
  // both.
  r.Wait(60);
  const auto snap = QorRun::Snapshot();
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->session.status, "in_progress");
  EXPECT_FALSE(snap->session.chapter_completed);
  EXPECT_EQ(snap->session.started_at, "2026-05-04T08:15:02Z");
  EXPECT_EQ(snap->session.ended_at, "2026-05-04T08:16:02Z");
  EXPECT_TRUE(QorRun::IsActive()) << "the run goes on";
  // The challenge is worth 31.25, so the sum of 43.25 comes down to 43 whole points.
  EXPECT_EQ(snap->score.points, 12 + 31) << "no completion bonus: 12 for the metres, 1.25 × 25 for the challenge";

  QorRun::NoteChallenge("KeepPace", false);
  QorRun::SetTotals(300, 420, 150);
  // The waits add up to 60 + 90 = 150 seconds after the start at 08:15:02, which gives the final
  // end time 08:17:32. The snapshot keeps its own earlier time.
  r.Wait(90);
  const auto final = QorRun::End(true);
  ASSERT_TRUE(final);
  EXPECT_EQ(snap->challenges.size(), 1u) << "a built package keeps its own copy";
  EXPECT_FLOAT_EQ(snap->activity.distance_m, 120);
  EXPECT_EQ(final->challenges.size(), 2u);
  EXPECT_FLOAT_EQ(final->activity.distance_m, 300);
  EXPECT_EQ(final->session.id, snap->session.id);
  EXPECT_EQ(final->session.ended_at, "2026-05-04T08:17:32Z");
  EXPECT_EQ(final->session.status, "final");
  EXPECT_FALSE(QorRun::Snapshot()) << "after the end";
}

TEST(QorRun, NothingIsRecordedWhileNoRunIsActive) {
  RunWorld r;
  // Calls each recording method with values unlike those of the real run below, so a call that
  // slips through can be told apart, for example 900 metres instead of 100.
  auto recordEverything = [] {
    QorRun::AddInterval(5, 7, 2);
    QorRun::SetTotals(900, 1200, 600);
    QorRun::NoteStop();
    QorRun::NoteChallenge("SpeedUp", true);
    QorRun::SetQuiz(8, 10);
  };
  recordEverything();  // before any run
  EXPECT_EQ(QorRun::DistanceM(), 0);
  EXPECT_EQ(QorRun::ChallengesWon(), 0);

  QorRun::Begin("qor-1807", 1, 0);
  QorRun::SetTotals(100, 140, 50);
  QorRun::End(false);
  // The ended run is still readable at this point, so late calls could spoil its figures if they
  // were not ignored.
  recordEverything();  // after it ended
  const SessionPackage p = QorRun::Build(false, "final");
  EXPECT_FLOAT_EQ(p.activity.distance_m, 100);
  EXPECT_EQ(p.activity.steps, 140);
  EXPECT_EQ(p.activity.duration_s, 50);
  EXPECT_EQ(p.activity.stops, 0);
  EXPECT_TRUE(p.challenges.empty());
  EXPECT_EQ(p.quiz.total, 0);
}

TEST(QorRun, IntervalsAddOnlyPositiveValuesAndTotalsReplaceWithAtLeastZero) {
  RunWorld r;
  QorRun::Begin("qor-1807", 1, 0);
  QorRun::AddInterval(10, 14, 5);
  // None of these values is above zero, and NaN fails every comparison, so the sums do not move.
  // What remains is 10 + 2.5 metres, 14 + 3 steps and 5 + 1 seconds. Had NaN been added, the
  // duration would have stayed NaN for the rest of the run.
  QorRun::AddInterval(-3, 0, std::numeric_limits<float>::quiet_NaN());
  QorRun::AddInterval(2.5f, 3, 1);
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 12.5);
  EXPECT_DOUBLE_EQ(QorRun::DurationS(), 6);
  EXPECT_EQ(QorRun::Build(false, "final").activity.steps, 17);

  // Each total is treated on its own: -4 and NaN become 0 while the 30 seconds are kept. The
  // earlier 12.5 metres and 17 steps are replaced, not added to.
  QorRun::SetTotals(-4, std::numeric_limits<float>::quiet_NaN(), 30);
  EXPECT_EQ(QorRun::DistanceM(), 0);
  EXPECT_DOUBLE_EQ(QorRun::DurationS(), 30);
  EXPECT_EQ(QorRun::Build(false, "final").activity.steps, 0);
}

TEST(QorRun, StopsAndChallengesAreCountedInOrder) {
  RunWorld r;
  QorRun::Begin("qor-1807", 1, 0);
  QorRun::NoteStop();
  QorRun::NoteStop();
  QorRun::NoteChallenge("SpeedUp", true);
  QorRun::NoteChallenge("", false);
  QorRun::NoteChallenge("Choice", true);
  // Only the won ones count here, two of three, whereas the package lists the lost one too, in the
  // order they were noted.
  EXPECT_EQ(QorRun::ChallengesWon(), 2);
  const SessionPackage p = QorRun::Build(false, "final");
  EXPECT_EQ(p.activity.stops, 2);
  const std::vector<ChallengeBlock> expected{{"SpeedUp", true}, {"Challenge", false}, {"Choice", true}};
  EXPECT_EQ(p.challenges, expected) << "a challenge without a kind is written as \"Challenge\"";
}

TEST(QorRun, TheQuizResultIsClampedToSensibleCounts) {
  // The total is raised to at least 0 and the correct answers are then held between 0 and that
  // total. So 12 of 10 becomes 10 of 10, and 3 of -2 becomes 0 of 0, because the limit for the
  // correct answers is the corrected total.
  const struct {
    int correct, total;
    int storedCorrect, storedTotal;
  } rows[] = {{12, 10, 10, 10}, {-1, 10, 0, 10}, {3, -2, 0, 0}, {7, 10, 7, 10}, {0, 0, 0, 0}};
  RunWorld r;
  QorRun::Begin("qor-1807", 1, 0);
  for (const auto& row : rows) {
    // Each call replaces the result before it, so one run serves for all rows.
    QorRun::SetQuiz(row.correct, row.total);
    const SessionPackage p = QorRun::Build(true, "final");
    EXPECT_EQ(p.quiz.correct, row.storedCorrect) << row.correct << " of " << row.total;
    EXPECT_EQ(p.quiz.total, row.storedTotal) << row.correct << " of " << row.total;
  }
}

// The rounding of the activity block, on values a float carries exactly: the distance to one
// decimal with halves to even, steps and seconds to whole numbers with halves away from zero.
TEST(QorRun, TheActivityBlockRoundsDistanceHalvesToEvenAndCountsHalvesAwayFromZero) {
  // The halves show the two rules apart. 0.25 metres is 2.5 tenths and goes to the even 2, giving
  // 0.2, while 0.75 is 7.5 tenths and goes to 8. But 10.5 steps become 11 and 2.5 become 3, where
  // halves to even would give 10 and 2.
  const struct {
    float metres, steps, seconds;
    float distance;
    int wholeSteps, wholeSeconds;
  } rows[] = {
      {0.25f, 10.5f, 0.5f, 0.2f, 11, 1},    {0.75f, 11.5f, 1.5f, 0.8f, 12, 2},
      {1.25f, 2.5f, 2.5f, 1.2f, 3, 3},      {1234.56f, 1688.4f, 1401.6f, 1234.6f, 1688, 1402},
      {100.125f, 0.49f, 14.49f, 100.1f, 0, 14}, {8.0f, 0, 0, 8.0f, 0, 0},
  };
  RunWorld r;
  QorRun::Begin("qor-1807", 1, 0);
  for (const auto& row : rows) {
    QorRun::SetTotals(row.metres, row.steps, row.seconds);
    const ActivityBlock a = QorRun::Build(false, "final").activity;
    // Compared exactly, not within a tolerance, since the result has to be the very float that the
    // decimal literal names.
    EXPECT_EQ(a.distance_m, row.distance) << row.metres;
    EXPECT_EQ(a.steps, row.wholeSteps) << row.steps;
    EXPECT_EQ(a.duration_s, row.wholeSeconds) << row.seconds;
  }
}

// The tenth is taken on the scaled double, as the run's own distance is a double: 0.35 lies
// just below 0.35 but times 10 is exactly 3.5, which goes to the even 4.
TEST(QorRun, TheDistanceIsRoundedToATenthOnTheScaledValue) {
  // More cases of the same rule: 0.45 scales to 4.5 and goes down to 4, 0.15 scales to 1.5 and
  // goes up to 2, and 0.05 scales to 0.5 and goes to 0. The last row is a valid double but far
  // beyond a float, so it stops at the largest float and does not become infinity.
  const struct {
    double metres;
    float sent;
  } rows[] = {{0.25, 0.2f},    {0.35, 0.4f},       {0.45, 0.4f}, {0.05, 0.0f},     {0.15, 0.2f},
              {2.5, 2.5f},     {1234.56, 1234.6f}, {96.04, 96.0f}, {99.96, 100.0f}, {0, 0.0f},
              {1e300, std::numeric_limits<float>::max()}};
  for (const auto& row : rows) EXPECT_EQ(TenthHalfEven(row.metres), row.sent) << row.metres;
}

// Totals far beyond any real run stop at the largest int and float instead of overflowing,
// and the plausibility check refuses the package.
TEST(QorRun, AbsurdTotalsSaturateAndAreRefused) {
  RunWorld r;
  QorRun::Begin("qor-1807", 1, 0);
  // Converting a float this large straight to int is undefined behaviour in C++, so the limit has
  // to be applied before the conversion.
  const float huge = std::numeric_limits<float>::max();
  QorRun::SetTotals(huge, huge, huge);
  const SessionPackage absurd = QorRun::Build(true, "final");
  EXPECT_EQ(absurd.activity.steps, std::numeric_limits<int>::max());
  EXPECT_EQ(absurd.activity.duration_s, std::numeric_limits<int>::max());
  EXPECT_EQ(absurd.activity.distance_m, huge);
  EXPECT_EQ(absurd.score.points, std::numeric_limits<int>::max());
  // An overflow to infinity inside the points sum would not show in the clamped whole points, so
  // the unrounded part is checked as well.
  EXPECT_TRUE(std::isfinite(absurd.score.base_points));
  // Validate returns the reason for a refusal, and an empty optional when the package passes, so
  // true means refused here.
  EXPECT_TRUE(QorRun::Validate(absurd)) << "refused";

  // A plausible speed with a duration past the int range: only the points rule can tell.
  QorRun::SetTotals(1.5e10f, 0, 1e10f);
  const SessionPackage longRun = QorRun::Build(true, "final");
  EXPECT_EQ(longRun.activity.duration_s, std::numeric_limits<int>::max());
  EXPECT_EQ(QorRun::Validate(longRun), "Pointtallet ligger uden for det tilladte (0-5000).");
}

TEST(QorRun, ThePackageNamesTheDeviceAndTheNetwork) {
  RunWorld r;
  auto& device = r.w->Service<platform::DeviceInfo>();
  QorRun::Begin("qor-1807", 1, 0);
  ClientBlock c = QorRun::Build(false, "final").client;
  EXPECT_EQ(c.app_version, "1.0");
  EXPECT_EQ(c.platform, "Android 14");
  EXPECT_EQ(c.network, "wifi");

  // The device changes after Begin and the next Build already shows it, so these facts are read
  // when the package is built and not when the run starts.
  device.operatingSystem.clear();
  device.appVersion = "1.2.3";
  device.networkReachable = false;
  c = QorRun::Build(false, "final").client;
  EXPECT_EQ(c.platform, "unknown");
  EXPECT_EQ(QorRun::PlatformName(), "unknown");
  EXPECT_EQ(c.app_version, "1.2.3");
  EXPECT_EQ(c.network, "ingen");

  // The new world becomes the current one although the first still exists, so a run has to be
  // begun in it. The network is "?" because nothing is known about it, unlike "ingen" above, where
  // the device reports that it has none.
  platform::World bare;  // a host that gives no device facts
  QorRun::Begin("qor-1807", 1, 0);
  c = QorRun::Build(false, "final").client;
  EXPECT_EQ(c.platform, "unknown");
  EXPECT_EQ(c.network, "?");
  EXPECT_EQ(c.app_version, "");
}

TEST(QorRun, TimesAreWrittenInUtcWithWholeSeconds) {
  using namespace std::chrono;
  // Fractions are cut off, not rounded: 999 milliseconds past 08:15:02 is still 08:15:02. The
  // other rows cover the last second of a year, a leap day and the zero time, which is the start
  // of 1970.
  const struct {
    UtcClock::Time utc;
    const char* text;
  } rows[] = {
      {test::ExampleStart(), "2026-05-04T08:15:02Z"},
      {test::ExampleStart() + milliseconds{999}, "2026-05-04T08:15:02Z"},
      {sys_days{year{1999} / December / 31} + hours{23} + minutes{59} + seconds{59}, "1999-12-31T23:59:59Z"},
      {sys_days{year{2028} / February / 29}, "2028-02-29T00:00:00Z"},
      {UtcClock::Time{}, "1970-01-01T00:00:00Z"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(QorRun::Iso8601(row.utc), row.text);
    // Reading the text back gives whole seconds only, so the original is floored before the
    // comparison.
    EXPECT_EQ(UtcClock::Parse(row.text), floor<seconds>(row.utc)) << row.text;
  }
}

// Unpinned, the clock starts at the wall clock and then follows the world's real time, so a
// simulated run's start and end lie as far apart as the simulated run took.
TEST(UtcClock, StartsAtTheWallClockAndFollowsTheWorldsRealTime) {
  using namespace std::chrono;
  test::TestWorld w;
  const auto before = system_clock::now();
  const auto first = UtcClock::Now();
  EXPECT_LE(abs(first - before), seconds{5});
  // Frames move the world's time without sleeping: 0.5 + 9 × 100 = 900.5 seconds. The last check
  // confirms that the wall clock hardly moved, so the difference can only have come from the
  // frames.
  w->Frame(0.5f);
  for (int i = 0; i < 9; ++i) w->Frame(100);
  EXPECT_NEAR(duration<double>(UtcClock::Now() - first).count(), 900.5, 1e-3);
  EXPECT_LE(abs(system_clock::now() - before), seconds{5}) << "no real time went by";
}
