#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/World.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/VirtualPhone.h"
#include "platform/services/Accelerometer.h"

using namespace qor::platform;

namespace {
struct DetectorCount : SensorEventListener {
  std::atomic<int> n{0};
  void OnSensorChanged(const SensorEvent&) override { n.fetch_add(1); }
};
}  // namespace

TEST(WalkerVirtualPhone, WalksInRealTimeAndDeliversStepsBeforeTheFrameEnds) {
  World world;
  auto& acc = world.services().Emplace<Accelerometer>();
  auto& phone = VirtualPhone::Install(world, PupilScript::Steady(6));
  EXPECT_EQ(&VirtualPhone::Install(world), &phone);  // installed once

  const char* perm = "android.permission.ACTIVITY_RECOGNITION";
  phone.permissions().Grant(perm);
  DetectorCount steps;
  auto& sensors = world.Service<SensorService>();
  ASSERT_TRUE(sensors.RegisterListener(&steps, sensors.GetDefaultSensor(18), 0, 0));
  world.clock().timeScale = 0;  // the game clock stops; the pupil walks on
  world.RunSeconds(10);
  EXPECT_NEAR(phone.walker().TimeS(), 10, 1e-6);
  EXPECT_NEAR(phone.walker().DistanceM(), 6 / 3.6 * 10, 0.05);
  EXPECT_EQ(steps.n.load(), phone.walker().Steps());  // no flush needed: delivered in the frame
  // The last frame's samples wait for the next frame, as on a phone.
  world.Frame(1 / 30.0f);
  EXPECT_GE(acc.FrameSamples().size(), 3u);

  // The permission dialog is answered after a while.
  phone.permissions().Revoke(perm);
  phone.permissions().Request(perm);
  EXPECT_FALSE(phone.permissions().IsGranted(perm));
  world.RunSeconds(2);
  EXPECT_TRUE(phone.permissions().IsGranted(perm));
}
