// `qor-sim --replay` over a walk recorded with a real phone (with a logged hardware step
// counter): the same figures on every run, and a clear failure for a file that is no
// recording.
// Recordings: Oxford Step Counter validation data set (github.com/Oxford-step-counter/DataSet),
// CC BY 4.0 (creativecommons.org/licenses/by/4.0/).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

TEST(Replay, RecordedWalkGivesTheSameFiguresOnEveryRun) {
  const fs::path sim = qor::test::SimBinary();
  if (!fs::exists(sim)) GTEST_SKIP() << "qor-sim is not built at " << sim;
  const fs::path walk = fs::path(QOR_TEST_DATA) / "walks/user2_backpocket_1506422483834.csv";
  ASSERT_TRUE(fs::is_regular_file(walk)) << "the recorded walk is missing: " << walk;
  const fs::path data = qor::test::MakeTempFolder("replay");

  std::string first, second;
  const std::string args = "--quiet --data " + data.string() + " --replay " + walk.string();
  ASSERT_EQ(qor::test::RunSim(args, first), 0) << first;
  ASSERT_EQ(qor::test::RunSim(args, second), 0) << second;
  fs::remove_all(data);
  EXPECT_EQ(first, second);

  EXPECT_TRUE(qor::test::Has(first, "Oxford Step Counter validation data set")) << first;
  EXPECT_TRUE(qor::test::Has(first, "CC BY 4.0")) << first;
  std::smatch m;
  const std::regex result(R"(Own steps (\d+), ground truth (\d+), error (-?\d+\.\d) %)");
  ASSERT_TRUE(std::regex_search(first, m, result)) << first;
  const int own = std::stoi(m[1]);
  const int truth = std::stoi(m[2]);
  EXPECT_EQ(truth, 337);  // the foot-worn device's total on the last line
  EXPECT_NEAR(std::stod(m[3]), 100.0 * (own - truth) / truth, 0.051);
  EXPECT_LT(std::abs(own - truth), truth / 10);
  // The logged hardware counter reaches the app as the phone's step counter.
  const std::regex counter(R"(hardware counter: (\d+) steps in the app, (\d+) logged)");
  ASSERT_TRUE(std::regex_search(first, m, counter)) << first;
  EXPECT_GT(std::stoi(m[2]), 300);
  EXPECT_NEAR(std::stoi(m[1]), std::stoi(m[2]), 2);
}

TEST(Replay, FileThatIsNoRecordingEndsWithAnError) {
  const fs::path sim = qor::test::SimBinary();
  if (!fs::exists(sim)) GTEST_SKIP() << "qor-sim is not built at " << sim;
  const fs::path data = qor::test::MakeTempFolder("replay-bad");
  const fs::path bad = data / "walk.csv";
  std::ofstream(bad) << "12,0.1,9.8\n";
  std::string out;
  EXPECT_EQ(qor::test::RunSim("--quiet --data " + data.string() + " --replay " + bad.string(), out), 1);
  fs::remove_all(data);
  EXPECT_FALSE(qor::test::Has(out, "Own steps")) << out;
}

// A phone without step sensors (a browser) gets the recording's accelerometer alone: the
// logged counter never reaches the app, and the own steps are still found in the samples.
TEST(Replay, WithoutStepSensorsTheLoggedCounterIsLeftOut) {
  const fs::path sim = qor::test::SimBinary();
  if (!fs::exists(sim)) GTEST_SKIP() << "qor-sim is not built at " << sim;
  const fs::path walk = fs::path(QOR_TEST_DATA) / "walks/user2_backpocket_1506422483834.csv";
  const fs::path data = qor::test::MakeTempFolder("replay-nosensors");
  std::string out;
  ASSERT_EQ(qor::test::RunSim("--quiet --no-step-sensors --data " + data.string() + " --replay " + walk.string(), out), 0)
      << out;
  fs::remove_all(data);
  EXPECT_TRUE(qor::test::Has(out, "hardware counter: none (a phone without step sensors)")) << out;
  EXPECT_FALSE(qor::test::Has(out, "steps in the app")) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(Own steps (\d+), ground truth (\d+))"))) << out;
  EXPECT_LT(std::abs(std::stoi(m[1]) - std::stoi(m[2])), std::stoi(m[2]) / 10);
}
