#include <gtest/gtest.h>

#include <vector>

#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "support/TestWorld.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/TrackingSystem/SpeedModes.h"

using qor::SpeedModes;
using qor::test::TestWorld;

namespace {

class SpeedModesTest : public ::testing::Test {
 protected:
  SpeedModesTest() : w(qor::platform::PlatformKind::Android) { SpeedModes::Reset(); }

  // Feeds the step finder at 100 Hz from `from` to `to`: 1 g with a 0.05-s bump of `height`
  // extra g starting at each time in `bumps`.
  void FeedSignal(float from, float to, const std::vector<float>& bumps, float height = 1.0f) {
    for (float t = from; t < to - 1e-4f; t += 0.01f) {
      float g = 1.0f;
      for (float b : bumps)
        if (t >= b - 1e-4f && t < b + 0.05f - 1e-4f) g += height;
      SpeedModes::Feed(g, 0.01f, t);
    }
  }
  // A steady rhythm of `rate` steps per second from `from` for `count` steps; returns the
  // time of the last bump.
  float Rhythm(float from, float rate, int count) {
    std::vector<float> bumps;
    for (int i = 0; i < count; ++i) bumps.push_back(from + static_cast<float>(i) / rate);
    FeedSignal(from - 1.0f, bumps.back() + 0.3f, bumps);
    return bumps.back();
  }
  SpeedModes::State& S() { return SpeedModes::state(); }

  TestWorld w;
};

}  // namespace

TEST_F(SpeedModesTest, OwnRhythmGivesCadenceThatDecaysAndStops) {
  Rhythm(10.0f, 2.0f, 12);
  EXPECT_EQ(SpeedModes::OwnSteps(), 12);
  const float last = S().lastStepTime;
  EXPECT_NEAR(SpeedModes::CadenceOver(4, last + 0.4f), 2.0f, 1e-3f);
  EXPECT_NEAR(SpeedModes::CadenceOver(4, last + 0.8f), 1.25f, 1e-3f);
  EXPECT_FLOAT_EQ(SpeedModes::CadenceOver(4, last + 1.6f), 0.0f);

  SpeedModes::TickAndroid(last + 0.4f);
  EXPECT_NEAR(SpeedModes::Cadence(), 2.0f, 1e-3f);
  EXPECT_NEAR(SpeedModes::SpeedOf(3), 1.42f, 1e-3f);  // 2 steps/s × 0.71 m
  EXPECT_NEAR(SpeedModes::SpeedOf(4), 1.58f, 1e-3f);  // 2 steps/s × 0.79 m
  EXPECT_NEAR(SpeedModes::Current(), 1.58f, 1e-3f);   // mode 4 is the default
  EXPECT_FLOAT_EQ(SpeedModes::Stride(), 0.71f);

  SpeedModes::TickAndroid(last + 1.6f);
  EXPECT_FLOAT_EQ(SpeedModes::Cadence(), 0.0f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(3), 0.0f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(4), 0.0f);
}

TEST_F(SpeedModesTest, StepListKeepsTheLatestFourHundred) {
  // 450 steps: the oldest 50 go, the count goes on, and the cadence still reads the newest.
  std::vector<float> bumps;
  for (int i = 0; i < 450; ++i) bumps.push_back(10.0f + static_cast<float>(i) * 0.5f);
  for (std::size_t k = 0; k < bumps.size(); ++k) FeedSignal(bumps[k] - 0.2f, bumps[k] + 0.3f, {bumps[k]});
  EXPECT_EQ(SpeedModes::OwnSteps(), 450);
  ASSERT_EQ(S().stepTimes.size(), 400u);
  EXPECT_NEAR(S().stepTimes[0], bumps[50], 0.06f);
  EXPECT_NEAR(S().stepTimes[399], bumps[449], 0.06f);
  EXPECT_NEAR(SpeedModes::CadenceOver(12, S().lastStepTime + 0.1f), 2.0f, 1e-2f);
}

TEST_F(SpeedModesTest, CadenceOverUsesTheLastKeySteps) {
  // Slow start, then a faster rhythm: over 2 steps only the fast part counts.
  std::vector<float> bumps = {10.0f, 11.0f, 12.0f, 12.4f, 12.8f};
  FeedSignal(9.0f, 13.1f, bumps);
  ASSERT_EQ(SpeedModes::OwnSteps(), 5);
  const float now = S().lastStepTime + 0.1f;
  EXPECT_NEAR(SpeedModes::CadenceOver(2, now), 2.5f, 1e-2f);
  // 4 steps over 12.8 − 10.0 = 2.8 s: 1.43 steps/s.
  EXPECT_NEAR(SpeedModes::CadenceOver(4, now), 1.43f, 1e-2f);
  EXPECT_NEAR(SpeedModes::CadenceOver(12, now), 1.43f, 1e-2f);  // fewer steps than asked
}

TEST_F(SpeedModesTest, PeaksCloserThanTheMinimumGapAreNotStepsButRaiseThePeakAverage) {
  FeedSignal(9.0f, 10.6f, {10.0f, 10.2f}, 1.5f);
  EXPECT_EQ(SpeedModes::OwnSteps(), 1);
  const float withSecond = S().peakAvg;

  SpeedModes::Reset();
  FeedSignal(9.0f, 10.6f, {10.0f}, 1.5f);
  EXPECT_EQ(SpeedModes::OwnSteps(), 1);
  EXPECT_GT(withSecond, S().peakAvg + 0.05f);
}

TEST_F(SpeedModesTest, SmallWigglesAreNoSteps) {
  FeedSignal(9.0f, 20.0f, {10, 10.5f, 11, 11.5f, 12, 12.5f, 13}, 0.1f);
  EXPECT_EQ(SpeedModes::OwnSteps(), 0);
}

TEST_F(SpeedModesTest, CadenceStrideTable) {
  struct Case {
    float c, stride;
  } cases[] = {{0, 0.5f}, {1, 0.57f}, {2, 0.79f}, {2.5f, 0.9f}, {3, 1.35f}, {4, 2.25f}, {5, 2.4f}};
  for (auto k : cases) EXPECT_NEAR(SpeedModes::CadenceStride(k.c), k.stride, 1e-5f) << k.c;
}

TEST_F(SpeedModesTest, OperatingSystemStepsAreSpreadOverTheTimeSinceTheLastOne) {
  SpeedModes::AndroidCounterSteps(2, 50.0f);  // first ever: over the last second
  ASSERT_EQ(S().counterTimes.size(), 2u);
  EXPECT_FLOAT_EQ(S().counterTimes[0], 49.5f);
  EXPECT_FLOAT_EQ(S().counterTimes[1], 50.0f);

  SpeedModes::AndroidCounterSteps(3, 50.1f);  // 0.1 s later: spread over at least 0.2 s
  ASSERT_EQ(S().counterTimes.size(), 5u);
  EXPECT_NEAR(S().counterTimes[2], 49.9667f, 1e-4f);  // 50.1 − 0.2 + 0.2 × 1/3
  EXPECT_NEAR(S().counterTimes[3], 50.0333f, 1e-4f);  // 50.1 − 0.2 + 0.2 × 2/3
  EXPECT_FLOAT_EQ(S().counterTimes[4], 50.1f);

  SpeedModes::AndroidCounterSteps(1, 70.0f);  // a long gap counts as at most 5 s
  EXPECT_FLOAT_EQ(S().counterTimes.back(), 70.0f);
  SpeedModes::AndroidCounterSteps(0, 71.0f);
  SpeedModes::AndroidCounterSteps(-4, 71.0f);
  EXPECT_EQ(SpeedModes::AndroidCounterTotal(), 6);

  SpeedModes::AndroidCounterSteps(1, 170.5f);  // older than 120 s: dropped
  ASSERT_EQ(S().counterTimes.size(), 2u);
  EXPECT_FLOAT_EQ(S().counterTimes.front(), 70.0f);

  SpeedModes::AndroidDetectorSteps(4, 10.0f);
  EXPECT_EQ(SpeedModes::AndroidDetectorTotal(), 4);
  EXPECT_EQ(SpeedModes::AndroidCounterTotal(), 7);
}

TEST_F(SpeedModesTest, WindowSpeedOfCounterSteps) {
  // 4 counter steps within the 4-s window: 1 step/s × 0.57 m.
  for (float t : {21.0f, 22.0f, 23.0f, 24.0f}) SpeedModes::AndroidCounterSteps(1, t);
  SpeedModes::TickAndroid(24.5f);
  EXPECT_NEAR(SpeedModes::SpeedOf(1), 0.57f, 1e-4f);
  // Detector window (3 s) holds nothing.
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(2), 0.0f);
  SpeedModes::TickAndroid(40.0f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(1), 0.0f);
}

TEST_F(SpeedModesTest, HybridFollowsTheDetectorWhileItsLastStepIsRecent) {
  // Six first detector steps at 10 s are spread over 9.17 … 10.0 s. In the 3-s window of
  // mode 2 at 12.9 s and at 13.0 s only the step at 10.0 s is left: 1/3 step/s, a stride of
  // 0.22 × 0.33 + 0.35 = 0.42 m raised to the 0.5-m floor, so 0.1667 m/s.
  struct Case {
    float age;
    float hybrid;  // mode 5 one tick (capped at 1 s) after the tick at 9 s
  } cases[] = {
      {2.9f, 0.0656f},  // follows mode 2: 0.1667 × (1 − e^(−1 s / 2 s)) = 0.1667 × 0.3935
      {3.0f, 0.0f},     // follows mode 4, which is 0 without own steps
  };
  for (auto k : cases) {
    SpeedModes::Reset();
    SpeedModes::AndroidDetectorSteps(6, 10.0f);
    SpeedModes::TickAndroid(9.0f);  // sets the tick clock
    SpeedModes::TickAndroid(10.0f + k.age);
    EXPECT_NEAR(SpeedModes::SpeedOf(2), 0.1667f, 1e-4f) << k.age;
    EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(4), 0.0f);
    EXPECT_NEAR(SpeedModes::SpeedOf(5), k.hybrid, 1e-4f) << k.age;
  }
}

TEST_F(SpeedModesTest, HybridSmoothsTowardsOwnStepsAndHoldsOnTheFirstTick) {
  const float last = Rhythm(10.0f, 2.0f, 10);
  SpeedModes::TickAndroid(last + 0.1f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(5), 0.0f);  // first tick: no time has passed
  SpeedModes::TickAndroid(last + 0.4f);
  EXPECT_NEAR(SpeedModes::SpeedOf(4), 1.58f, 1e-3f);  // 2 steps/s × 0.79 m
  // 0.3 s later with a 2-s smoothing: 1.58 × (1 − e^(−0.15)) = 1.58 × 0.1393 = 0.2201 m/s.
  EXPECT_NEAR(SpeedModes::SpeedOf(5), 0.2201f, 1e-3f);
}

TEST_F(SpeedModesTest, PausedWithoutOwnCadenceZeroesOwnModesButKeepsWindows) {
  auto& obj = w->scene().CreateObject("AutopauseSystem");
  auto& pause = obj.AddComponent<qor::AutopauseSystem>();
  for (float t : {21.0f, 22.0f, 23.0f, 24.0f}) {
    SpeedModes::AndroidCounterSteps(1, t);
    SpeedModes::AndroidDetectorSteps(1, t);
  }
  const float last = Rhythm(20.0f, 2.0f, 10);
  SpeedModes::TickAndroid(last + 0.2f);
  SpeedModes::TickAndroid(last + 0.9f);
  ASSERT_GT(SpeedModes::SpeedOf(5), 0.0f);

  // Paused while the pupil still walks: nothing is zeroed.
  pause.paused = true;
  SpeedModes::TickAndroid(last + 1.0f);
  EXPECT_GT(SpeedModes::SpeedOf(4), 0.0f);

  // Paused with no own cadence.
  SpeedModes::TickAndroid(last + 1.7f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(3), 0.0f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(4), 0.0f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(5), 0.0f);
  EXPECT_GT(SpeedModes::SpeedOf(1), 0.0f);
  EXPECT_GT(SpeedModes::SpeedOf(2), 0.0f);

  // The manual pause counts too.
  pause.paused = false;
  pause.manuallyPaused = true;
  EXPECT_TRUE(SpeedModes::Paused());
}

TEST_F(SpeedModesTest, SelectionKeysAndBaselineWithTheirLogLines) {
  EXPECT_EQ(SpeedModes::Active(), 4);
  SpeedModes::Select(4);
  SpeedModes::Select(6);
  SpeedModes::Select(0);
  EXPECT_EQ(w.CountLogsStartingWith("[Fart]"), 0);
  EXPECT_EQ(SpeedModes::Active(), 4);

  SpeedModes::Select(2);
  EXPECT_TRUE(w.Logged("[Fart] Setting 2 valgt (Detektor), Vindue 3 s"));
  SpeedModes::Select(5);
  EXPECT_TRUE(w.Logged("[Fart] Setting 5 valgt (Hybrid), Glat 2 s"));
  SpeedModes::TurnKey(5, -1);
  EXPECT_TRUE(w.Logged("[Fart] Setting 5: Glat 1.5 s"));
  SpeedModes::TurnKey(4, 5);
  EXPECT_FLOAT_EQ(SpeedModes::Key(4), 120.0f);
  EXPECT_TRUE(w.Logged("[Fart] Setting 4: Skridtlængde 120 %"));
  SpeedModes::TurnKey(3, -9);
  EXPECT_FLOAT_EQ(SpeedModes::Key(3), 2.0f);
  EXPECT_TRUE(w.Logged("[Fart] Setting 3: Kadence over 2 skridt"));
  const int before = w.CountLogsStartingWith("[Fart]");
  SpeedModes::TurnKey(0, 1);
  SpeedModes::TurnKey(6, 1);
  EXPECT_EQ(w.CountLogsStartingWith("[Fart]"), before);
  EXPECT_FALSE(SpeedModes::HasKey(6));
  EXPECT_FLOAT_EQ(SpeedModes::Key(6), 0.0f);

  EXPECT_FLOAT_EQ(SpeedModes::BaselineWindowS(), 15.0f);
  SpeedModes::TurnBaseline(-3);
  EXPECT_FLOAT_EQ(SpeedModes::BaselineWindowS(), 10.0f);
  EXPECT_TRUE(w.Logged("[Fart] Baseline-vindue 10 s"));
  SpeedModes::TurnBaseline(9);
  EXPECT_FLOAT_EQ(SpeedModes::BaselineWindowS(), 30.0f);

  // Selections survive a reset; measurements do not.
  Rhythm(10.0f, 2.0f, 6);
  SpeedModes::AndroidCounterSteps(3, 20.0f);
  SpeedModes::Reset();
  EXPECT_EQ(SpeedModes::Active(), 5);
  EXPECT_FLOAT_EQ(SpeedModes::Key(4), 120.0f);
  EXPECT_FLOAT_EQ(SpeedModes::BaselineWindowS(), 30.0f);
  EXPECT_EQ(SpeedModes::OwnSteps(), 0);
  EXPECT_EQ(SpeedModes::AndroidCounterTotal(), 0);
  EXPECT_TRUE(S().stepTimes.empty());
  EXPECT_FLOAT_EQ(S().lastStepTime, -10.0f);
}

TEST_F(SpeedModesTest, StatusLine) {
  const float last = Rhythm(10.0f, 2.0f, 8);
  SpeedModes::AndroidCounterSteps(4, last);
  SpeedModes::AndroidDetectorSteps(5, last);
  SpeedModes::TickAndroid(last + 0.4f);
  EXPECT_EQ(SpeedModes::LogLine(0, -1),
            "[Fart] aktiv 4 | 1:2.1 2:4.3 3:5.1 4:5.7 5:0.0 km/t | kadence 120/min | egne skridt 8 | tæller 4 | "
            "detektor 5 | skridtl(kurve) 0.79 m");
}

TEST_F(SpeedModesTest, TickReadsEveryAccelerometerSampleOfTheFrame) {
  auto& acc = w->Service<qor::platform::Accelerometer>();
  // One frame holding a whole second of samples with one bump: the step lands at its own
  // sample time, before `now`.
  for (int i = 0; i < 100; ++i) {
    const float g = (i >= 40 && i < 45) ? 2.0f : 1.0f;
    acc.Push({{0, 0, -g}, 0.01f});
  }
  acc.BeginFrame();
  SpeedModes::Tick(30.0f);
  EXPECT_EQ(SpeedModes::OwnSteps(), 1);
  EXPECT_GT(S().lastStepTime, 29.35f);
  EXPECT_LT(S().lastStepTime, 29.55f);

  // Without samples the current vector is read once, with the frame's own time step.
  SpeedModes::Reset();  // the low-passed magnitude starts at 1 g
  acc.BeginFrame();
  acc.SetCurrent({0, 0, -3});
  w->Frame(0.05f);
  SpeedModes::Tick(31.0f);
  EXPECT_NEAR(S().slow, 1.1f, 1e-4f);  // 1 + 0.05 × (3 − 1)
}

TEST(SpeedModesPlatform, OtherPlatformsStartWithModeThree) {
  TestWorld w(qor::platform::PlatformKind::IPhone);
  EXPECT_FALSE(SpeedModes::IsAndroid());
  EXPECT_EQ(SpeedModes::Active(), 3);
  TestWorld a(qor::platform::PlatformKind::Android);
  EXPECT_TRUE(SpeedModes::IsAndroid());
  EXPECT_EQ(SpeedModes::Active(), 4);
}
