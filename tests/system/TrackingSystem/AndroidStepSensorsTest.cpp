/*
 * Tests the Android step sensors in a simulated world, from the permission request through
 * listener registration to the records a detector sends. Readings are posted to a fake sensor
 * service, reach the handler on its callback side, and enter the public counts when the next frame
 * runs. Most tests therefore post, flush and run a frame before they check anything. Counter
 * readings are running totals measured against a baseline, while detector readings are single
 * steps. Later tests withhold the permission, make the service throw, and run frames while
 * readings are still being delivered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/World.h"
#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/Walker.h"
#include "platform/services/Accelerometer.h"
#include "support/TestWorld.h"
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandlerAndroid.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"

using namespace qor;
using platform::Permissions;
using platform::SensorService;
using test::TestWorld;

namespace {

const char* kPerm = "android.permission.ACTIVITY_RECOGNITION";

// A phone: permissions and a sensor service with or without step sensors, owned by the world.
class AndroidTest : public ::testing::Test {
 protected:
  explicit AndroidTest(bool counter = true, bool detector = true) : w(platform::PlatformKind::Android) {
    perms = &w->services().Emplace<Permissions>();
    // Permission answers are timed by the world's clock, so a delayed answer arrives through
    // simulated frames and not through real waiting.
    perms->SetClock([this] { return w->clock().realtimeSinceStartup; });
    sensors = &w->services().Emplace<SensorService>(perms, counter, detector);
  }

  // Grant or refuse the permission before calling this, because the frame run here is the one that
  // tests it.
  CoreMotionHandlerAndroid& MakeHandler() {
    auto& h = w->scene().CreateObject("CoreMotionHandlerAndroid").AddComponent<CoreMotionHandlerAndroid>();
    w->Frame(1 / 30.0f);  // first frame: permission test and sensor lookup
    return h;
  }
  // Hands everything posted so far to the app, then runs one frame.
  void Deliver() {
    // The flush has to come first: a reading still queued when the frame runs would be counted one
    // frame later.
    sensors->Flush();
    w->Frame(1 / 30.0f);
  }

  TestWorld w;
  Permissions* perms = nullptr;
  SensorService* sensors = nullptr;
};

class AndroidGranted : public AndroidTest {
 protected:
  // The base constructor has already set perms, and the grant is in place before a test body can
  // create a handler.
  AndroidGranted() { perms->Grant(kPerm); }
};

class AndroidNoSensors : public AndroidTest {
 protected:
  // The permission is granted here so that the missing sensors are the only reason for nothing to
  // run.
  AndroidNoSensors() : AndroidTest(false, false) { perms->Grant(kPerm); }
};

struct Records {
  std::vector<MotionData> list;
  // The handler keeps a pointer to this object, so a Records must not be copied or moved once its
  // handler has been handed out.
  MotionDetector::MotionHandler Handler() {
    return [this](const void*, const MotionEventArgs& e) { list.push_back(e.MotionData); };
  }
};

}  // namespace

// The first total, 15234, only sets the baseline, so 15240 gives 6 steps. After the drop to 120,
// the return to 15240 adds nothing and 15243 adds 3, which makes 9.
TEST_F(AndroidGranted, CounterBaselineIsTheFirstTotalAfterAFreshStart) {
  auto& h = MakeHandler();
  h.StartCoreMotion(false);
  ASSERT_TRUE(h.Running());
  EXPECT_TRUE(w.Logged("MT: Android step sensors registered (start) -- perm ja · tæller fundet · detektor fundet · "
                       "kører ja · events 0/0 · skridt 0/0"));
  sensors->PostStepCounter(15234, 1);
  Deliver();
  EXPECT_EQ(h.CounterSteps, 0);
  sensors->PostStepCounter(15240, 2);
  Deliver();
  EXPECT_EQ(h.CounterSteps, 6);
  EXPECT_EQ(h.StepsTaken(), 6);
  EXPECT_GT(h.LastCounterTime, 0);

  // Phone rebooted: a lower total is ignored until the total passes the last one.
  sensors->PostStepCounter(120, 3);
  Deliver();
  sensors->PostStepCounter(15240, 4);
  Deliver();
  EXPECT_EQ(h.CounterSteps, 6);
  sensors->PostStepCounter(15243, 5);
  Deliver();
  EXPECT_EQ(h.CounterSteps, 9);
  // All five reports count as events, including the baseline, the low total and the repeated one,
  // although only two of them added steps.
  EXPECT_EQ(h.CounterEvents, 5);
  EXPECT_EQ(h.Status(), "perm ja · tæller fundet · detektor fundet · kører ja · events 5/0 · skridt 9/0");
}

// A resume keeps the baseline of 1000, so the total of 1025 reported on registration gives 25
// steps. A fresh start drops that baseline: 1040 becomes the new one, and 1042 gives 2.
TEST_F(AndroidGranted, ResumeCountsStepsMadeWhilePausedAndAFreshStartDoesNot) {
  auto& h = MakeHandler();
  h.StartCoreMotion(false);
  sensors->PostStepCounter(1000, 1);
  Deliver();
  sensors->PostStepCounter(1010, 2);
  Deliver();
  ASSERT_EQ(h.CounterSteps, 10);

  h.StopCoreMotion();
  EXPECT_FALSE(h.Running());
  EXPECT_EQ(sensors->RegisteredCount(19), 0);
  sensors->PostStepCounter(1025, 3);  // walking while paused
  Deliver();
  EXPECT_EQ(h.CounterSteps, 10);

  h.StartCoreMotion(true);  // the counter reports its total on registration
  Deliver();
  EXPECT_EQ(h.CounterSteps, 25);
  // The prefix contains "(resume)", so the line logged by the first start is not counted.
  EXPECT_TRUE(w.CountLogsStartingWith("MT: Android step sensors registered (resume) -- ") == 1);

  h.StopCoreMotion();
  sensors->PostStepCounter(1040, 4);
  h.StartCoreMotion(false);
  Deliver();
  EXPECT_EQ(h.CounterSteps, 0);  // the report on registration is the new baseline
  sensors->PostStepCounter(1042, 5);
  Deliver();
  EXPECT_EQ(h.CounterSteps, 2);
}

TEST_F(AndroidGranted, TotalLeftUntakenAtStopCountsOnResumeButIsNoBaselineForAFreshStart) {
  // Reports straight from the callback side; the service itself has no total to repeat on
  // registration, so each frame sees exactly the reports made before it.
  auto& h = MakeHandler();
  h.StartCoreMotion(false);
  ASSERT_TRUE(h.Running());
  h.OnCounterEvent(1000);
  w->Frame(1 / 30.0f);
  h.OnCounterEvent(1010);
  w->Frame(1 / 30.0f);
  ASSERT_EQ(h.CounterSteps, 10);

  h.OnCounterEvent(1012);  // arrives after the last frame before the pause
  h.StopCoreMotion();
  h.StartCoreMotion(true);
  w->Frame(1 / 30.0f);
  // 1012 was still pending at the stop and is measured from the old baseline of 1000, hence 12.
  EXPECT_EQ(h.CounterSteps, 12);  // the baseline stays: these steps are the run's

  h.OnCounterEvent(1015);  // and again before the chapter ends
  h.StopCoreMotion();
  h.StartCoreMotion(false);  // next chapter, after walking on
  // This frame runs with no new report, so a leftover 1015 would be taken here as the baseline,
  // and 1050 would then give 35 steps instead of 0.
  w->Frame(1 / 30.0f);
  h.OnCounterEvent(1050);
  w->Frame(1 / 30.0f);
  EXPECT_EQ(h.CounterSteps, 0);  // the first report after the start is the baseline
  h.OnCounterEvent(1053);
  w->Frame(1 / 30.0f);
  EXPECT_EQ(h.CounterSteps, 3);
}

TEST_F(AndroidGranted, DetectorEventsBetweenFramesAreTakenInTheNextFrame) {
  auto& h = MakeHandler();
  h.StartCoreMotion(false);
  sensors->PostStepDetector(1);
  sensors->PostStepDetector(2);
  // Flushing without a frame separates delivery from counting: the readings have arrived, but the
  // public count must not move yet.
  sensors->Flush();
  EXPECT_EQ(h.DetectorSteps, 0);  // only the main loop's frame takes them
  w->Frame(1 / 30.0f);
  EXPECT_EQ(h.DetectorSteps, 2);
  EXPECT_EQ(h.DetectorEvents, 2);
  // The time stored is the clock of the frame that took the steps, not the values 1 and 2 posted
  // with the events.
  EXPECT_FLOAT_EQ(h.LastDetectorTime, static_cast<float>(w->clock().realtimeSinceStartup));
  // A further frame with nothing new must add nothing, which shows that taking the pending steps
  // also clears them.
  Deliver();
  EXPECT_EQ(h.DetectorSteps, 2);
}

TEST_F(AndroidGranted, SendClockArmsThenSendsRecordsOfTheElapsedTime) {
  PedometerAndroidMotionDetector d;
  Records rec;
  d.Instantiate(rec.Handler(), nullptr);
  w->Frame(1 / 30.0f);
  d.StartDetector(10.0f);
  auto* h = d.Handler();
  ASSERT_NE(h, nullptr);
  sensors->PostStepCounter(500, 1);
  Deliver();
  sensors->PostStepCounter(507, 2);
  Deliver();

  SpeedModes::Select(1);  // the counter's window speed: not 0 without accelerometer steps
  // The tick at 10.5 is too early to send. The one at 11.0 sends a record of 1.0 s, and the one at
  // 12.3 sends the full 1.3 s since then, so a late tick loses no time.
  for (float r : {10.0f, 10.5f, 11.0f, 12.3f}) d.DetectionTick(1 / 30.0f, r);
  ASSERT_EQ(rec.list.size(), 2u);
  EXPECT_FLOAT_EQ(rec.list[0].TimeDuration, 1.0f);
  EXPECT_NEAR(rec.list[1].TimeDuration, 1.3f, 1e-5f);
  double metres = 0;
  for (const auto& m : rec.list) {
    EXPECT_TRUE(m.HasOsSpeed);
    EXPECT_GT(m.OsSpeed, 0.5f);
    // Steps is the running total of the run, not the steps of the interval, so both records carry
    // 507 - 500 = 7.
    EXPECT_FLOAT_EQ(m.Steps, 7.0f);
    EXPECT_FLOAT_EQ(m.Distance, m.TimeDuration * m.OsSpeed);
    metres += m.Distance;
  }
  EXPECT_NEAR(PedometerAndroidMotionDetector::RunMetres(), metres, 1e-4);
  EXPECT_FLOAT_EQ(PedometerAndroidMotionDetector::LastSpeedMps(), rec.list.back().OsSpeed);
  // Adding the full total at each of the two records would give 14; only the increase since the
  // previous record may be passed on.
  EXPECT_EQ(SpeedModes::AndroidCounterTotal(), 7);  // passed on once
  EXPECT_EQ(w.CountLogsStartingWith("[Fart] aktiv 1 |"), 2);
  EXPECT_TRUE(w.CountLogsStartingWith("MT: Start Android Motion -- perm ja") == 1);
}

TEST_F(AndroidGranted, WalkingPupilGivesSpeedDistanceAndStepTotals) {
  PedometerAndroidMotionDetector d;
  Records rec;
  d.Instantiate(rec.Handler(), nullptr);
  w->Frame(1 / 30.0f);
  platform::Walker walker(platform::PupilScript::Steady(5));
  // One walker drives both the accelerometer and the step sensors, so every figure below is
  // compared with the same true steps and metres.
  walker.Attach(&w->Service<platform::Accelerometer>(), sensors);
  d.StartDetector(static_cast<float>(w->clock().realtimeSinceStartup));
  for (int i = 0; i < 30 * 60; ++i) {
    walker.Advance(1 / 30.0);
    sensors->Flush();
    w->Frame(1 / 30.0f);
    d.DetectionTick(1 / 30.0f, static_cast<float>(w->clock().realtimeSinceStartup));
  }
  // The loop runs 1800 frames. Should rounding stretch each interval from 30 to 31 frames, 1800 /
  // 31 still leaves 58 records.
  ASSERT_GE(rec.list.size(), 58u);
  EXPECT_NEAR(PedometerAndroidMotionDetector::RunMetres(), walker.DistanceM(), 0.2 * walker.DistanceM());
  EXPECT_NEAR(SpeedModes::OwnSteps(), walker.Steps(), 3);
  // The first step's total is the baseline, and the last record is up to a second old.
  EXPECT_NEAR(rec.list.back().Steps, static_cast<float>(walker.Steps()) - 2, 2);
  // Detector events need no baseline, so unlike the counter this total does not lose the first
  // step.
  EXPECT_NEAR(SpeedModes::AndroidDetectorTotal(), walker.Steps(), 2);

  d.PauseDetector();
  EXPECT_TRUE(w.Logged("MT: Pause Android Motion"));
  d.ResumeDetector();
  EXPECT_EQ(w.CountLogsStartingWith("MT: Resume Android Motion -- perm ja"), 1);
  d.StopDetector();
  EXPECT_TRUE(w.Logged("MT: Stop Android Motion"));
}

// Records are driven by the send clock and not by steps, so a phone without step sensors still
// reports time, with zero steps.
TEST_F(AndroidNoSensors, RecordsStillArriveEverySecondWithoutSteps) {
  PedometerAndroidMotionDetector d;
  Records rec;
  d.Instantiate(rec.Handler(), nullptr);
  w->Frame(1 / 30.0f);
  d.StartDetector(0);
  EXPECT_TRUE(w.Logged("MT: no step sensor on this phone -- perm ja · tæller mangler · detektor mangler · kører nej · "
                       "events 0/0 · skridt 0/0"));
  for (int i = 0; i < 30 * 5; ++i) {
    w->Frame(1 / 30.0f);
    d.DetectionTick(1 / 30.0f, static_cast<float>(w->clock().realtimeSinceStartup));
  }
  ASSERT_GE(rec.list.size(), 4u);
  for (auto& m : rec.list) {
    EXPECT_FLOAT_EQ(m.Steps, 0.0f);
    // A record can only leave on a tick, so it may be one frame late: 1.0 + 0.033 s stays within
    // the tolerance.
    EXPECT_NEAR(m.TimeDuration, 1.0f, 0.04f);
  }
  EXPECT_FALSE(d.Handler()->CoreMotionUsed());
}

TEST(AndroidSensorStatus, WithoutAnyDetectorItIsIngenHandler) {
  EXPECT_EQ(PedometerAndroidMotionDetector::SensorStatus(), "ingen handler");  // no world at all
  TestWorld w(platform::PlatformKind::Android);
  EXPECT_EQ(PedometerAndroidMotionDetector::SensorStatus(), "ingen handler");
  // The sensor service gets no permission object here, and the status then reads "perm ja".
  w->services().Emplace<SensorService>(nullptr, false, false);
  {
    PedometerAndroidMotionDetector d;
    d.Instantiate(nullptr, nullptr);
    w->Frame(1 / 30.0f);
    EXPECT_EQ(PedometerAndroidMotionDetector::SensorStatus(),
              "perm ja · tæller mangler · detektor mangler · kører nej · events 0/0 · skridt 0/0");
    w->scene().Destroy(&d.Handler()->gameObject());
    w->Frame(1 / 30.0f);
    // Code using Handler() must expect null even after Instantiate, since the scene can destroy
    // the object while the detector lives on.
    EXPECT_EQ(d.Handler(), nullptr);
  }
  EXPECT_EQ(PedometerAndroidMotionDetector::SensorStatus(), "ingen handler");
}

TEST_F(AndroidTest, RefusedPermissionIsAskedWaitedForAndRegistrationTriedAnyway) {
  perms->answer = Permissions::Answer::Never;
  auto& h = MakeHandler();
  EXPECT_FALSE(h.Permission);
  h.StartCoreMotion(false);
  EXPECT_TRUE(w.Logged("MT: asking for android.permission.ACTIVITY_RECOGNITION"));
  EXPECT_EQ(perms->requestCount(), 1);
  // The two runs bracket the wait: nothing is registered after 29.5 s, and by 30.5 s the handler
  // has stopped waiting and registers anyway.
  w->RunSeconds(29.5);
  EXPECT_FALSE(h.Running());
  w->RunSeconds(1.0);
  EXPECT_TRUE(h.Running());  // registered without the permission
  EXPECT_EQ(h.Status().rfind("perm NEJ · ", 0), 0u);
  // Without the permission the sensors stay silent.
  sensors->PostStepDetector(1);
  Deliver();
  EXPECT_EQ(h.DetectorSteps, 0);
}

TEST_F(AndroidTest, PermissionAnsweredLaterStartsTheSensorsThen) {
  perms->answerDelayS = 2;
  auto& h = MakeHandler();
  h.StartCoreMotion(false);
  // The answer comes after 2 s, so the checks at 1.5 s and 2.5 s lie on either side of it.
  w->RunSeconds(1.5);
  EXPECT_FALSE(h.Running());
  w->RunSeconds(1.0);
  EXPECT_TRUE(h.Running());
  EXPECT_TRUE(h.Permission);

  // A new start cancels a pending wait.
  perms->Revoke(kPerm);
  perms->answer = Permissions::Answer::Never;
  h.StopCoreMotion();
  h.StartCoreMotion(true);
  h.StopCoreMotion();
  // 31 s is longer than the handler waits for an answer. If the stop had left the wait pending,
  // the sensors would have been registered by now.
  w->RunSeconds(31);
  EXPECT_FALSE(h.Running());
  EXPECT_EQ(sensors->RegisteredCount(18), 0);
}

TEST_F(AndroidGranted, SensorServiceFaultsAreLoggedAndCounted) {
  sensors->throwOnLookup = true;
  auto& h = MakeHandler();
  EXPECT_TRUE(w.Logged("MT: InitSensors failed: sensor service not available"));
  EXPECT_FALSE(h.Initialised());
  sensors->throwOnLookup = false;
  sensors->throwOnRegister = true;
  h.StartCoreMotion(false);  // looks the sensors up again
  EXPECT_TRUE(h.Initialised());
  EXPECT_TRUE(w.Logged("MT: registerListener failed: registerListener: service died"));
  EXPECT_FALSE(h.Running());
  w->Frame(1 / 30.0f);
  EXPECT_EQ(h.ListenerErrors, 1);
  // The FEJL part appears once there are errors; the status lines expected in the error-free tests
  // end after the step counts.
  EXPECT_NE(h.Status().find(" · FEJL 1"), std::string::npos);

  sensors->throwOnRegister = false;
  // A failed registration leaves the handler startable, with no stop needed in between.
  h.StartCoreMotion(false);
  ASSERT_TRUE(h.Running());
  sensors->throwOnUnregister = true;
  h.StopCoreMotion();
  EXPECT_TRUE(w.Logged("MT: unregisterListener error: unregisterListener: service died"));
  // The stuck listeners stay harmless: their readings are ignored.
  sensors->PostStepDetector(1);
  Deliver();
  EXPECT_EQ(h.DetectorSteps, 0);
  // Cleared before the fixture is torn down, so that any unregistering done then no longer throws.
  sensors->throwOnUnregister = false;
}

TEST_F(AndroidGranted, StressNoLostOrTornCountsAcrossTheCallbackThread) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "a page has no callback thread: its readings are handed over inline";
#endif
  auto& h = MakeHandler();
  h.StartCoreMotion(false);
  constexpr int kSteps = 20000;
  constexpr int kBoot = 1'000'000;
  // The baseline is delivered before the loop, so that a total of kBoot + i stands for exactly i
  // steps.
  sensors->PostStepCounter(kBoot, 0);
  Deliver();
  int lastDetector = 0, lastCounter = 0;
  for (int i = 1; i <= kSteps; ++i) {
    sensors->PostStepDetector(i);
    sensors->PostStepCounter(kBoot + i, i);
    if (i % 97 == 0) {  // frames run while the callback thread is delivering
      w->Frame(1 / 30.0f);
      // How much has arrived by this frame depends on thread timing, so only bounds hold: counts
      // never fall and never exceed the i steps posted.
      ASSERT_GE(h.DetectorSteps, lastDetector);
      ASSERT_LE(h.DetectorSteps, i);
      ASSERT_GE(h.CounterSteps, lastCounter);
      ASSERT_LE(h.CounterSteps, i);
      lastDetector = h.DetectorSteps;
      lastCounter = h.CounterSteps;
    }
  }
  // 20000 is not a multiple of 97: the last frame in the loop runs at i = 19982, and this call
  // brings in the rest before the exact checks.
  Deliver();
  EXPECT_EQ(h.DetectorSteps, kSteps);
  EXPECT_EQ(h.DetectorEvents, kSteps);
  EXPECT_EQ(h.CounterSteps, kSteps);
  // The extra event is the baseline report, which adds no step.
  EXPECT_EQ(h.CounterEvents, kSteps + 1);
  EXPECT_EQ(h.ListenerErrors, 0);
}
