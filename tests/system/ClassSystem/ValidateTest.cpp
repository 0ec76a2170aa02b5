/*
 * Checks when QorRun::Validate refuses a run's package and with which message, and how WallSeconds
 * measures the time between two stamps. Validate gives an empty optional for an acceptable package
 * and otherwise the message of the first broken rule, in the order id, length, speed, points. The
 * table tests of Validate start from one acceptable package and alter only some fields, so each
 * expected message follows from that change. No world or server is needed, as the results depend
 * on the package alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "system/ClassSystem/QorRun.h"

using namespace qor;

namespace {

// The messages are written out in full here, so that a change of wording or of a limit named in
// them is noticed.
const std::string kNoId = "Pakken mangler et session-id.";
const std::string kTooShort = "Løbet var for kort til at tælle med (under 15 sekunder).";
const std::string kPoints = "Pointtallet ligger uden for det tilladte (0-5000).";
// Takes the speed as finished text, so each row states the expected rounding instead of repeating
// the calculation.
std::string Speed(const char* mps) { return std::string("Farten ser ikke rigtig ud (") + mps + " m/s). Resultatet sendes ikke."; }

// A final package that passes every rule: 600 m in 300 s over five minutes, 200 points.
SessionPackage Acceptable() {
  SessionPackage p;
  p.session.id = "3f2c8a6e-51b4-4d0e-9a7c-2b1e6f4d8c90";
  p.session.started_at = "2026-05-04T08:15:02Z";
  p.session.ended_at = "2026-05-04T08:20:02Z";
  p.session.status = "final";
  p.activity.distance_m = 600;
  p.activity.duration_s = 300;
  p.score.points = 200;
  return p;
}

// `seconds` after the example start.
std::string After(int seconds) {
  // The fixed start is valid, so the parse result can be dereferenced unchecked; 60 gives a stamp
  // one minute later.
  return QorRun::Iso8601(*UtcClock::Parse("2026-05-04T08:15:02Z") + std::chrono::seconds{seconds});
}

}  // namespace

TEST(Validate, AnAbsentPackageOrOneWithoutIdIsRefusedFirst) {
  EXPECT_EQ(QorRun::Validate(std::nullopt), kNoId);
  EXPECT_EQ(QorRun::Validate(SessionPackage{}), kNoId) << "a new package has no id";
  EXPECT_EQ(QorRun::Validate(Acceptable()), std::nullopt);
  EXPECT_EQ(QorRun::Validate(std::optional<SessionPackage>(Acceptable())), std::nullopt);
}

// Each row breaks the rules named in its label; the first broken rule gives the message.
TEST(Validate, TheRulesAreCheckedInOrder) {
  // Each of the first four rows leaves out the rule that decided the row before it, which brings
  // the next rule in the order to the front.
  const struct {
    const char* label;
    std::function<void(SessionPackage&)> change;
    std::optional<std::string> message;
  } rows[] = {
      {"no id, too short, too fast, too many points",
       [](SessionPackage& p) {
         p.session.id.clear();
         p.session.ended_at = p.session.started_at;
         p.activity = {500, 0, 5, 0};
         p.score.points = 9000;
       },
       kNoId},
      {"too short, too fast, too many points",
       [](SessionPackage& p) {
         // The end has to move as well: the five minutes of wall clock in the acceptable package
         // would satisfy the length rule on their own.
         p.session.ended_at = p.session.started_at;
         p.activity = {500, 0, 5, 0};
         p.score.points = 9000;
       },
       kTooShort},
      {"too fast, too many points",
       [](SessionPackage& p) {
         // 5000 m in the unchanged 300 s is 16.67 m/s, written as 16.7.
         p.activity.distance_m = 5000;
         p.score.points = 9000;
       },
       Speed("16.7")},
      {"too many points", [](SessionPackage& p) { p.score.points = 9000; }, kPoints},
      {"negative points", [](SessionPackage& p) { p.score.points = -1; }, kPoints},
      {"none", [](SessionPackage&) {}, std::nullopt},
  };
  for (const auto& r : rows) {
    SessionPackage p = Acceptable();
    r.change(p);
    EXPECT_EQ(QorRun::Validate(p), r.message) << r.label;
  }
}

// A final package counts when either its counted seconds or the wall-clock time between start
// and end reaches 15 s; a progress snapshot is never too short.
TEST(Validate, AFinalRunNeedsFifteenSecondsOfRunningOrOfWallClock) {
  const struct {
    const char* status;
    int duration, wall;
    bool tooShort;
  } rows[] = {
      {"final", 10, 20, false}, {"final", 10, 14, true}, {"final", 14, 14, true}, {"final", 15, 0, false},
      {"final", 0, 15, false},  {"final", 14, 15, false}, {"in_progress", 3, 3, false},
      {"in_progress", 0, 0, false}, {"", 10, 10, true},  // anything but "in_progress" is held to it
  };
  for (const auto& r : rows) {
    SessionPackage p = Acceptable();
    p.session.status = r.status;
    p.activity.duration_s = r.duration;
    // One metre per counted second keeps the speed at 1 m/s, so the speed rule can't interfere
    // with any row.
    p.activity.distance_m = static_cast<float>(r.duration);
    p.session.ended_at = After(r.wall);
    // Only the length message is compared; any other outcome counts as not too short.
    EXPECT_EQ(QorRun::Validate(p) == kTooShort, r.tooShort)
        << r.status << " " << r.duration << " s counted, " << r.wall << " s wall clock";
  }
}

TEST(Validate, TheAverageSpeedMayReachButNotPassEightMetresPerSecond) {
  const struct {
    float metres;
    int seconds;
    std::optional<std::string> message;
  } rows[] = {
      {100.0f, 12, Speed("8.3")},          // 8.33 m/s
      {96.0f, 12, std::nullopt},           // exactly 8.0
      {96.1f, 12, Speed("8.0")},           // 8.008 m/s: above, written with one decimal
      {500.0f, 0, std::nullopt},           // no counted time: the rule is skipped
  };
  for (const auto& r : rows) {
    SessionPackage p = Acceptable();
    p.activity.distance_m = r.metres;
    p.activity.duration_s = r.seconds;
    // A minute of wall clock takes the rows with 12 or 0 counted seconds past the length rule,
    // which comes first and would otherwise hide the speed result.
    p.session.ended_at = After(60);
    EXPECT_EQ(QorRun::Validate(p), r.message) << r.metres << " m in " << r.seconds << " s";
  }
}

TEST(Validate, PointsFromZeroToFiveThousandPass) {
  const struct {
    int points;
    bool passes;
  } rows[] = {{0, true}, {5000, true}, {5001, false}, {-1, false}, {std::numeric_limits<int>::max(), false},
              {std::numeric_limits<int>::min(), false}};
  for (const auto& r : rows) {
    SessionPackage p = Acceptable();
    p.score.points = r.points;
    // The message is wrapped in an optional because the two branches of the conditional need a
    // common type, which nullopt and a plain string don't have.
    EXPECT_EQ(QorRun::Validate(p), r.passes ? std::nullopt : std::optional<std::string>(kPoints)) << r.points;
  }
}

// The first row spans 26 minutes and 45 seconds, 1605 s. With an offset, 10:15:02+02:00 is
// 08:15:02 in UTC, which leaves 30 s. A stamp that can't be read, on either side, gives 0 rather
// than an error.
TEST(Validate, WallSecondsReadsBothTimesAsUtcAndIsNeverNegative) {
  const struct {
    const char* started;
    const char* ended;
    double seconds;
  } rows[] = {
      {"2026-05-04T08:15:02Z", "2026-05-04T08:41:47Z", 1605},
      {"2026-05-04T08:15:02", "2026-05-04T08:15:22Z", 20},          // no zone: UTC
      {"2026-05-04T10:15:02+02:00", "2026-05-04T08:15:32Z", 30},    // an offset is honoured
      {"2026-05-04T08:15:02.250Z", "2026-05-04T08:15:03Z", 0.75},
      {"2026-05-04T23:59:50Z", "2026-05-05T00:00:10Z", 20},         // across midnight
      {"2026-05-04T08:15:02Z", "2026-05-04T08:14:02Z", 0},          // ended before it started
      {"", "2026-05-04T08:15:02Z", 0},
      {"2026-05-04T08:15:02Z", "i går", 0},
      {"2026-02-30T08:15:02Z", "2026-03-01T08:15:02Z", 0},          // no such day
      {"2026-05-04T08:15:02Zjunk", "2026-05-04T08:16:02Z", 0},
      {"2026-05-04 08:15:02Z", "2026-05-04T08:16:02Z", 0},
  };
  for (const auto& r : rows) {
    SessionPackage p;
    p.session.started_at = r.started;
    p.session.ended_at = r.ended;
    EXPECT_DOUBLE_EQ(QorRun::WallSeconds(p), r.seconds) << r.started << " → " << r.ended;
  }
}
