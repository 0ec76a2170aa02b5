// Own step finding over three walks recorded with a real phone (front pocket, hand, back
// pocket) against the steps counted by a device worn on the foot.
// Recordings: Oxford Step Counter validation data set (github.com/Oxford-step-counter/DataSet),
// CC BY 4.0 (creativecommons.org/licenses/by/4.0/).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/Accelerometer.h"
#include "support/TestWorld.h"
#include "system/TrackingSystem/SpeedModes.h"

using qor::SpeedModes;

namespace {

// One recording: timeNs and g run in parallel, one entry per sample, and truthSteps is the
// reference count for the whole walk.
struct Walk {
  std::vector<std::int64_t> timeNs;
  std::vector<qor::platform::Vector3> g;
  int truthSteps = 0;
};

// Takes every line as a sample, with time in the first column and acceleration in the next three.
// A missing cell stays empty and is read as 0.
Walk Load(const std::string& path) {
  Walk w;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string c[7];
    for (auto& cell : c) std::getline(ss, cell, ',');
    w.timeNs.push_back(std::atoll(c[0].c_str()));
    // The columns are in m/s² while the accelerometer is fed in g, so a phone at rest comes out
    // with a length near 1.
    const float k = 1 / 9.80665f;
    w.g.push_back({std::strtof(c[1].c_str(), nullptr) * k, std::strtof(c[2].c_str(), nullptr) * k,
                   std::strtof(c[3].c_str(), nullptr) * k});
    // Overwritten on each line, so the count on the last line is the one kept.
    w.truthSteps = std::atoi(c[5].c_str());
  }
  return w;
}

}  // namespace

TEST(AndroidRecordedWalks, OwnStepsWithinTenPercentOfGroundTruth) {
  const char* files[] = {"user1_frontpocket_1506422223341.csv", "user1_hand_1506421989895.csv",
                         "user2_backpocket_1506422483834.csv"};
  const std::string folder = std::string(QOR_TEST_DATA) + "/walks/";
  for (const char* f : files) {
    ASSERT_TRUE(std::filesystem::is_regular_file(folder + f)) << "the recorded walk is missing: " << folder + f;
    const Walk walk = Load(folder + f);
    // Catches a cut-off file, and guarantees that front() below has a sample to read.
    ASSERT_GT(walk.timeNs.size(), 10000u) << f;
    qor::test::TestWorld w(qor::platform::PlatformKind::Android);
    auto& acc = w->Service<qor::platform::Accelerometer>();
    // The step count is static and would otherwise carry over from the previous walk.
    SpeedModes::Reset();
    // Frames of 1/30 s, each with the samples recorded during it.
    std::size_t i = 0;
    const std::int64_t t0 = walk.timeNs.front();
    for (double now = 1 / 30.0; i < walk.timeNs.size(); now += 1 / 30.0) {
      while (i < walk.timeNs.size() && static_cast<double>(walk.timeNs[i] - t0) * 1e-9 <= now) {
        // The first sample has no predecessor, so it gets a nominal 0.01 s; later ones use the
        // recorded gap, where 10,000,000 ns gives 0.01 s.
        const float dt = i == 0 ? 0.01f : static_cast<float>(static_cast<double>(walk.timeNs[i] - walk.timeNs[i - 1]) * 1e-9);
        acc.Push({walk.g[i], dt});
        ++i;
      }
      acc.BeginFrame();
      SpeedModes::Tick(static_cast<float>(10 + now));
    }
    // The sign shows the direction: 95 own steps against 100 true ones give -5 %. The limit is
    // strict, so exactly 10 % off fails.
    const double errorPct = 100.0 * (SpeedModes::OwnSteps() - walk.truthSteps) / walk.truthSteps;
    std::printf("[ figures  ] %s: own steps %d, ground truth %d, error %+.1f %%\n", f, SpeedModes::OwnSteps(),
                walk.truthSteps, errorPct);
    EXPECT_LT(std::fabs(errorPct), 10.0) << f;
  }
}
