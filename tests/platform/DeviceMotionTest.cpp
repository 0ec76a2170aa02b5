// A browser's motion events become accelerometer samples in g, with the event's interval
// (milliseconds) as the sample's time; events without values give none, and a missing or
// impossible interval is taken from the time stamps or, failing those, a sensor's usual rate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sensors/DeviceMotion.h"

using qor::platform::DeviceMotion;
using qor::platform::DeviceMotionReading;

namespace {
// The tests pass readings of x, y, z, interval and time stamp (both in milliseconds) to
// DeviceMotion::Convert and check the optional sample it returns. A converter remembers the stamp
// of the event before, so the order of calls matters and each case gets its own converter. NaN
// plays the part of a value the browser left null.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
}

TEST(DeviceMotion, AccelerationInMetresPerSecondSquaredBecomesGAlongTheSameAxes) {
  DeviceMotion motion;
  // Division by standard gravity, 9.80665, gives the expected values: -4.903325 / 9.80665 = -0.5
  // g.
  const auto s = motion.Convert({0.980665, -4.903325, 9.80665, 16, 1000});
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->acceleration.x, 0.1f);
  EXPECT_FLOAT_EQ(s->acceleration.y, -0.5f);
  EXPECT_FLOAT_EQ(s->acceleration.z, 1.0f) << "face up reads +1 g on z, as the recorded phones do";
  EXPECT_FLOAT_EQ(s->deltaTime, 0.016f) << "the interval is in milliseconds";
}

TEST(DeviceMotion, AnEventWithoutAccelerationGivesNoSample) {
  // One unusable axis is enough to refuse the whole event, and infinity counts as unusable like
  // NaN.
  for (const DeviceMotionReading r : {DeviceMotionReading{kNull, kNull, kNull, 16, 10},
                                      DeviceMotionReading{1, 2, kNull, 16, 10},
                                      DeviceMotionReading{std::numeric_limits<double>::infinity(), 0, 9.8, 16, 10}}) {
    DeviceMotion motion;
    EXPECT_FALSE(motion.Convert(r)) << r.x << " " << r.y << " " << r.z;
  }
}

TEST(DeviceMotion, TheSamplesTimeComesFromTheIntervalElseTheTimeStampsElseTheUsualRate) {
  struct Case {
    const char* what;
    double previousStampMs;  // < 0: no event before
    DeviceMotionReading reading;
    float deltaTime;
  };
  // Intervals from 1 to 1000 ms are used as given. An interval of 0 or NaN counts as missing, so
  // stamps 1000 and 1020 give 0.020 s, while 900 after 1000 would be negative and gives the
  // fallback.
  const Case cases[] = {
      {"the interval given", 0, {0, 0, 9.8, 10, 500}, 0.010f},
      {"no interval: the time since the last event", 1000, {0, 0, 9.8, 0, 1020}, 0.020f},
      {"an interval of NaN: the time stamps", 1000, {0, 0, 9.8, kNull, 1005}, 0.005f},
      {"no interval and no event before", -1, {0, 0, 9.8, 0, 1000}, float(DeviceMotion::kFallbackS)},
      {"just the shortest interval", 0, {0, 0, 9.8, 1, 10}, 0.001f},
      {"shorter than any sensor's", 0, {0, 0, 9.8, 0.5, 10}, float(DeviceMotion::kFallbackS)},
      {"just the longest interval", 0, {0, 0, 9.8, 1000, 10}, 1.0f},
      {"longer than any sensor's", 0, {0, 0, 9.8, 1500, 10}, float(DeviceMotion::kFallbackS)},
      {"time stamps going back", 1000, {0, 0, 9.8, 0, 900}, float(DeviceMotion::kFallbackS)},
  };
  for (const Case& c : cases) {
    DeviceMotion motion;
    // The earlier event only leaves its stamp behind; the row with -1 skips it, so there is
    // nothing to measure from.
    if (c.previousStampMs >= 0) {
      ASSERT_TRUE(motion.Convert({0, 0, 9.8, 16, c.previousStampMs}));
    }
    const auto s = motion.Convert(c.reading);
    ASSERT_TRUE(s) << c.what;
    EXPECT_FLOAT_EQ(s->deltaTime, c.deltaTime) << c.what;
  }
}

TEST(DeviceMotion, AnEventWithoutValuesStillMarksTheTimeForTheNextOne) {
  DeviceMotion motion;
  // No sample comes out, yet stamp 1000 is kept: the next event at 1030 gets 30 ms.
  EXPECT_FALSE(motion.Convert({kNull, kNull, kNull, 0, 1000}));
  const auto s = motion.Convert({0, 0, 9.8, 0, 1030});
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->deltaTime, 0.030f);
}
