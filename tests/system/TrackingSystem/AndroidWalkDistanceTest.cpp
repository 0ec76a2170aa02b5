/*
 * Walks a virtual pupil for five minutes at each of three speeds and compares the metres the
 * tracking reports with those the walker covered. In each step the walker advances, the sensor
 * service flushes and the world runs a frame; the Android detector's output reaches the tracking
 * callback, which sums it. The step count is compared as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/core/World.h"
#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/Walker.h"
#include "platform/services/Accelerometer.h"
#include "support/TestWorld.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;

// Five minutes of the virtual pupil at a steady pace through the phone detector and the
// tracking controller: the tracked distance against the distance the walker model walked.
// This measures the walker's gait model against the estimator's cadence stride.
TEST(AndroidWalkDistance, FiveMinutesAtFourSixAndEightKmh) {
  // The bound is wider at 4 km/h, where 20 % may be missed, than at 6 and 8 km/h with 10 %.
  struct Case {
    double kmh;
    double maxErrorPct;
  } cases[] = {{4, 20}, {6, 10}, {8, 10}};
  for (auto k : cases) {
    test::TestWorld w(platform::PlatformKind::Android);
    auto& perms = w->services().Emplace<platform::Permissions>();
    perms.Grant("android.permission.ACTIVITY_RECOGNITION");
    auto& sensors = w->services().Emplace<platform::SensorService>(&perms);
    platform::Walker walker(platform::PupilScript::Steady(k.kmh));
    walker.Attach(&w->Service<platform::Accelerometer>(), &sensors);

    double tracked = 0;
    TrackingSystem::Instantiate([&tracked](const void*, const TrackingEventArgs& e) { tracked += e.TrackingData.Distance; });
    auto detector = std::make_shared<PedometerAndroidMotionDetector>();
    TrackingSystem::AddMotionDetector(detector);
    w->Frame(1 / 30.0f);
    TrackingSystem::StartTracking();
    const double startDistance = walker.DistanceM();
    // 9000 frames of 1/30 s make 300 s, about 500 m at 6 km/h.
    for (int i = 0; i < 30 * 300; ++i) {
      walker.Advance(1 / 30.0);
      sensors.Flush();
      w->Frame(1 / 30.0f);
    }
    const double walked = walker.DistanceM() - startDistance;
    // The sign tells the direction: 450 m tracked of 500 m walked gives -10 %.
    const double errorPct = 100.0 * (tracked - walked) / walked;
    std::printf("[ figures  ] %.0f km/h: walked %.1f m, tracked %.1f m, error %+.1f %%, own steps %d of %lld\n", k.kmh,
                walked, tracked, errorPct, SpeedModes::OwnSteps(), static_cast<long long>(walker.Steps()));
    EXPECT_LT(std::fabs(errorPct), k.maxErrorPct) << k.kmh;
    // Steps are held to 2 %, so a distance error beyond that comes from the stride: 600 walked
    // steps allow 12 off.
    EXPECT_NEAR(SpeedModes::OwnSteps(), walker.Steps(), walker.Steps() * 0.02) << k.kmh;
    TrackingSystem::StopTracking();
  }
}
