// The accelerometer step detector: tops and valleys, mountains, weak-mountain filtering and
// the 2-s records, on synthetic signals and on three recorded walks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/Accelerometer.h"
#include "support/TestWorld.h"
#include "system/TrackingSystem/MotionDetectors/PedometerMountainMotionDetector.h"

using namespace qor;

namespace {

class MountainTest : public ::testing::Test {
 protected:
  MountainTest() : w(platform::PlatformKind::Android), acc(w->Service<platform::Accelerometer>()) {
    d = std::make_shared<PedometerMountainMotionDetector>();
    d->Instantiate([this](const void*, const MotionEventArgs& e) { records.push_back(e.MotionData); },
                   [](const void*, const platform::EmptyEventArgs&) {});
    d->StartDetector(now);
  }

  // Frames of 1/30 s up to `to`, each with its 100-Hz samples of `signal(t)` (g).
  template <class F>
  void Run(float to, F signal) {
    while (now < to - 1e-4f) {
      const float frameEnd = now + 1 / 30.0f;
      for (; sampleTime <= frameEnd; sampleTime += 0.01f) acc.Push({{0, 0, signal(sampleTime)}, 0.01f});
      now = frameEnd;
      acc.BeginFrame();
      d->DetectionTick(1 / 30.0f, now);
    }
  }
  // 1 g with a 0.1-s peak of `height` g at each time in `peaks`.
  static float Peaks(float t, const std::vector<float>& peaks, float height = 1.0f) {
    float g = 1;
    for (float p : peaks) {
      const float x = (t - p) / 0.05f;
      if (std::fabs(x) < 1) g += height * (1 - std::fabs(x));
    }
    return g;
  }
  // `count` peaks at `rate` per second starting `offset` s after `from`.
  static std::vector<float> Rhythm(float from, float rate, int count, float offset = 0.3f) {
    std::vector<float> p;
    for (int i = 0; i < count; ++i) p.push_back(from + offset + static_cast<float>(i) / rate);
    return p;
  }

  test::TestWorld w;
  platform::Accelerometer& acc;
  std::shared_ptr<PedometerMountainMotionDetector> d;
  std::vector<MotionData> records;
  float now = 10, sampleTime = 10;
};

}  // namespace

TEST_F(MountainTest, AStillPhoneFindsNothing) {
  Run(20, [](float t) { return 1.0f + 0.01f * std::sin(t * 37); });
  ASSERT_GE(records.size(), 4u);
  for (const auto& r : records) {
    EXPECT_FLOAT_EQ(r.Distance, 0);
    EXPECT_FLOAT_EQ(r.TimeDuration, 2);
  }
  EXPECT_EQ(d->CurrentMovementState, MovementState::Stopped);
  EXPECT_TRUE(d->olderPedometerEvents.empty());
  EXPECT_EQ(d->StepsFound, 0);
}

TEST_F(MountainTest, StepDistanceAndMovementState) {
  const struct {
    float tempo;
    MovementState state;
    float metres;
  } cases[] = {
      {0.4f, MovementState::Stopped, 0.00413f * 180 * 0.8f},
      {1.5f, MovementState::Walking, 2.2302f},
      {1.975f, MovementState::Walking, 0.00413f * 180 * 3.95f},
      {2.5f, MovementState::Running, 0.00413f * 180 * 5 * 1.4625f},
      {3.5f, MovementState::Running, 0.00413f * 180 * 7 * 1.7f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(d->getStepDistance(c.tempo), c.metres, 1e-3f) << c.tempo;
    EXPECT_EQ(d->CurrentMovementState, c.state) << c.tempo;
  }
}

// A cycle's last top still waits for the valley after it when the cycle ends, and the next
// cycle starts a fresh search: a step whose valley falls into the next cycle is not counted.
TEST_F(MountainTest, ASteadyRhythmCountsItsStepsLessOnePerCycleAtMost) {
  const float rates[] = {1.0f, 1.5f, 2.0f, 2.5f};
  for (float rate : rates) {
    d->StopDetector();
    d->StartDetector(now);
    records.clear();
    const float start = now;
    const auto peaks = Rhythm(start, rate, static_cast<int>(rate * 20));
    Run(start + 20.05f, [&](float t) { return Peaks(t, peaks); });
    ASSERT_EQ(records.size(), 9u) << rate;  // a record once more than 2 s have passed
    // The peaks up to the last record, less one per cycle at most.
    int all = 0;
    for (float p : peaks) all += p < d->timeSinceRecentData ? 1 : 0;
    EXPECT_LE(d->StepsFound, all) << rate;
    EXPECT_GE(d->StepsFound, all - static_cast<int>(records.size())) << rate;
    for (const auto& r : records) {
      EXPECT_FLOAT_EQ(r.TimeDuration, 2) << rate;
      EXPECT_GT(r.Distance, 0) << rate;
    }
  }
}

TEST_F(MountainTest, TempoOfACycleAgainstThePreviousOne) {
  // Peaks in two cycles (the last of each not counted): raw tempos b1 = (p1 - 1) / 2 and
  // b2 = (p2 - 1) / 2; below 2 steps/s the larger wins, else the mean.
  const struct {
    int first, second;
    float tempo;
  } cases[] = {{4, 3, 1.5f}, {5, 7, 2.5f}, {5, 4, 2.0f}, {3, 6, 1.75f}, {1, 1, 0.0f}};
  for (const auto& c : cases) {
    d->ResetHistory();
    d->lastTempo = 0;
    records.clear();
    const float cycle = d->timeSinceRecentData;
    auto peaks = Rhythm(cycle, static_cast<float>(c.first) / 1.6f, c.first, 0.2f);
    const auto second = Rhythm(cycle + 2.04f, static_cast<float>(c.second) / 1.6f, c.second, 0.2f);
    peaks.insert(peaks.end(), second.begin(), second.end());
    Run(cycle + 4.1f, [&](float t) { return Peaks(t, peaks); });
    ASSERT_EQ(records.size(), 2u) << c.first << "/" << c.second;
    EXPECT_FLOAT_EQ(d->lastTempo, static_cast<float>(c.second - 1) * 0.5f) << c.first << "/" << c.second;
    EXPECT_NEAR(records[1].Distance, d->getStepDistance(c.tempo), 1e-4f) << c.first << "/" << c.second;
  }
}

TEST_F(MountainTest, WeakTopsAreFilteredOut) {
  // Six peaks of 1 g in a cycle, the third of another height (the sixth waits for its
  // valley when the cycle ends). Below 0.2 g it is no swing at all; below half the largest
  // mountains it is removed.
  const struct {
    float height;
    int steps;
  } cases[] = {{0.15f, 4}, {0.35f, 4}, {0.45f, 4}, {0.6f, 5}, {1.0f, 5}};
  for (const auto& c : cases) {
    d->ResetHistory();
    d->lastTempo = 0;
    d->StepsFound = 0;
    records.clear();
    const float cycle = d->timeSinceRecentData;
    auto strong = Rhythm(cycle, 1 / 0.3f, 6, 0.2f);
    const float weak = strong[2];
    strong.erase(strong.begin() + 2);
    Run(cycle + 2.05f, [&](float t) { return Peaks(t, strong) + Peaks(t, {weak}, c.height) - 1; });
    ASSERT_EQ(records.size(), 1u) << c.height;
    EXPECT_EQ(d->StepsFound, c.steps) << c.height;
  }
}

TEST_F(MountainTest, GapsAndBadSamplesGiveALogLineAndNoNaN) {
  const auto peaks = Rhythm(now, 2, 8);
  Run(now + 3, [&](float t) { return Peaks(t, peaks); });
  // Five seconds without samples, then one that says so, then not-a-number readings.
  now += 5;
  sampleTime = now;
  acc.Push({{0, 0, 1.5f}, 5.0f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  acc.Push({{nan, 0, 1}, 0.01f});
  acc.Push({{0, std::numeric_limits<float>::infinity(), 1}, 0.01f});
  acc.BeginFrame();
  d->DetectionTick(1 / 30.0f, now);
  EXPECT_TRUE(w.Logged("MT: Mountain: no accelerometer samples for 5.0 s, swing search restarted"));
  const auto later = Rhythm(now, 2, 8);
  Run(now + 6, [&](float t) { return Peaks(t, later); });
  ASSERT_FALSE(records.empty());
  for (const auto& r : records) {
    EXPECT_TRUE(std::isfinite(r.Distance));
    EXPECT_GE(r.Distance, 0);
    EXPECT_FLOAT_EQ(r.TimeDuration, 2);
  }
}

TEST_F(MountainTest, StopEmptiesTheListsAndTheStatesAreLogged) {
  const auto peaks = Rhythm(now, 2, 6);
  Run(now + 3.5f, [&](float t) { return Peaks(t, peaks); });
  EXPECT_FALSE(d->olderPedometerEvents.empty());
  d->PauseDetector();
  d->ResumeDetector();
  d->StopDetector();
  EXPECT_TRUE(d->olderPedometerEvents.empty());
  EXPECT_TRUE(d->recentPedometerEvents.empty());
  EXPECT_TRUE(d->olderMountainEvents.empty());
  EXPECT_FALSE(d->firstRecordingSet);
  for (const char* line : {"MT: Start Mountian Motion", "MT: Pause Mountian Motion", "MT: Resume Mountian Motion",
                           "MT: Stop Mountian Motion"})
    EXPECT_TRUE(w.Logged(line)) << line;
  EXPECT_FLOAT_EQ(d->OverallQuality(), 1);
  EXPECT_FLOAT_EQ(d->ChallengeQuality(), 1);
}

// Three walks recorded with a real phone (front pocket, hand, back pocket) against the steps
// counted by a device worn on the foot. Recordings: Oxford Step Counter validation data set
// (github.com/Oxford-step-counter/DataSet), CC BY 4.0 (creativecommons.org/licenses/by/4.0/).
TEST(MountainRecordedWalks, StepsAgainstGroundTruth) {
  const char* files[] = {"user1_frontpocket_1506422223341.csv", "user1_hand_1506421989895.csv",
                         "user2_backpocket_1506422483834.csv"};
  const std::string folder = std::string(QOR_TEST_DATA) + "/walks/";
  for (const char* f : files) {
    std::ifstream in(folder + f);
    ASSERT_TRUE(in) << "the recorded walk is missing: " << folder + f;
    test::TestWorld w(platform::PlatformKind::Android);
    auto& acc = w->Service<platform::Accelerometer>();
    PedometerMountainMotionDetector d;
    d.StartDetector(10);
    std::string line;
    std::int64_t t0 = -1, last = 0;
    int truth = 0;
    double frameEnd = 1 / 30.0;
    while (std::getline(in, line)) {
      std::stringstream ss(line);
      std::string c[7];
      for (auto& cell : c) std::getline(ss, cell, ',');
      const std::int64_t t = std::atoll(c[0].c_str());
      if (t0 < 0) t0 = last = t;
      // Frames of 1/30 s, each with the samples recorded during it.
      while (static_cast<double>(t - t0) * 1e-9 > frameEnd) {
        acc.BeginFrame();
        d.DetectionTick(1 / 30.0f, static_cast<float>(10 + frameEnd));
        frameEnd += 1 / 30.0;
      }
      const float k = 1 / 9.80665f;
      acc.Push({{std::strtof(c[1].c_str(), nullptr) * k, std::strtof(c[2].c_str(), nullptr) * k,
                 std::strtof(c[3].c_str(), nullptr) * k},
                static_cast<float>(static_cast<double>(t - last) * 1e-9)});
      last = t;
      truth = std::atoi(c[5].c_str());
    }
    for (int i = 0; i < 90; ++i, frameEnd += 1 / 30.0) {
      acc.BeginFrame();
      d.DetectionTick(1 / 30.0f, static_cast<float>(10 + frameEnd));
    }
    const double errorPct = 100.0 * (d.StepsFound - truth) / truth;
    std::printf("[ figures  ] mountain detector, %s: steps %d, ground truth %d, error %+.1f %%\n", f, d.StepsFound,
                truth, errorPct);
    EXPECT_LT(std::fabs(errorPct), 25.0) << f;
  }
}
