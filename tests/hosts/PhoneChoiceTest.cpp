// qor-sim standing in for another phone: --platform ios (the pedometer's distance packets)
// and --detector mountain (the accelerometer step detector), in tracking, replay and chapter
// runs, and the values the two options refuse.
// Recordings: Oxford Step Counter validation data set (github.com/Oxford-step-counter/DataSet),
// CC BY 4.0 (creativecommons.org/licenses/by/4.0/).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;
using qor::test::Has;
using qor::test::RunSim;
using qor::test::SimOutput;

namespace {

// The folder is made only after the check for the binary. In a skipped test the path therefore
// stays empty, and TearDown has to test for that before it removes anything.
struct PhoneChoice : ::testing::Test {
  void SetUp() override {
    if (!fs::exists(qor::test::SimBinary())) GTEST_SKIP() << "qor-sim is not built";
    data = qor::test::MakeTempFolder("phones");
  }
  void TearDown() override {
    if (!data.empty()) fs::remove_all(data);
  }
  std::string Data() const { return " --data " + data.string(); }
  fs::path data;
};

}  // namespace

TEST_F(PhoneChoice, AnIPhoneMeasuresFromThePedometersPackets) {
  std::string out;
  ASSERT_EQ(RunSim("--platform ios --walk 6 --seconds 300" + Data(), out), 0) << out;
  EXPECT_TRUE(Has(out, "MT: Start Apple Motion")) << out;
  EXPECT_FALSE(Has(out, "MT: Start Android Motion")) << out;
  EXPECT_TRUE(Has(out, "[Apple] ")) << out;
  EXPECT_TRUE(Has(out, "| Apple-niveau ")) << out;
  std::smatch m;
  // 6 km/h for 300 s is about 500 m. The walked distance is read from the output instead of being
  // assumed, and each packet mode must come within 10 % of it, here about 50 m either way.
  const std::regex walked(R"(Virtual pupil: walked (\d+\.\d) m)");
  ASSERT_TRUE(std::regex_search(out, m, walked)) << out;
  const double metres = std::stod(m[1]);
  const std::regex modes(R"(Packet modes' distance against the walked distance \(walker model\):(.*))");
  ASSERT_TRUE(std::regex_search(out, m, modes)) << out;
  // Copied into a string of its own, because the iterators below keep pointing into the text they
  // search and need it to outlive the loop.
  const std::string line = m[1];
  const std::regex item(R"((\d) "[^"]+" (\d+\.\d) m)");
  int count = 0;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), item); it != std::sregex_iterator(); ++it, ++count)
    EXPECT_NEAR(std::stod((*it)[2]), metres, metres * 0.1) << "mode " << (*it)[1];
  // Without this count, a line in which no mode matched would pass, since the loop would check
  // nothing.
  EXPECT_EQ(count, 5) << line;
}

TEST_F(PhoneChoice, TheDefaultIsAnAndroidPhone) {
  std::string out;
  ASSERT_EQ(RunSim("--quiet --walk 5 --seconds 30" + Data(), out), 0) << out;
  EXPECT_FALSE(Has(out, "Pedometer (walker model)")) << out;
  // Emptied so that the check below can't be met by text from the first run.
  out.clear();
  ASSERT_EQ(RunSim("--platform android --walk 5 --seconds 30" + Data(), out), 0) << out;
  EXPECT_TRUE(Has(out, "MT: Start Android Motion")) << out;
}

TEST_F(PhoneChoice, ReplayWithTheMountainDetectorEndsWithItsStepsAgainstTheGroundTruth) {
  const fs::path walk = fs::path(QOR_TEST_DATA) / "walks/user1_hand_1506421989895.csv";
  ASSERT_TRUE(fs::is_regular_file(walk)) << walk;
  std::string out;
  ASSERT_EQ(RunSim("--replay " + walk.string() + " --detector mountain" + Data(), out), 0) << out;
  EXPECT_TRUE(Has(out, "MT: Start Mountian Motion")) << out;
  EXPECT_FALSE(Has(out, "Own steps")) << out;  // the estimator did not run
  std::smatch m;
  const std::regex result(R"(Mountain detector steps (\d+), ground truth (\d+), error (-?\d+\.\d) %)");
  ASSERT_TRUE(std::regex_search(out, m, result)) << out;
  const int steps = std::stoi(m[1]), truth = std::stoi(m[2]);
  EXPECT_EQ(truth, 326);
  // The printed error has one decimal and can be off by up to 0.05 from rounding; the extra 0.001
  // covers floating-point noise. With 320 steps against 326 the exact error is -1.84 %, printed as
  // -1.8.
  EXPECT_NEAR(std::stod(m[3]), 100.0 * (steps - truth) / truth, 0.051);
  // Integer division makes the limit 81, so from 246 to 406 steps pass.
  EXPECT_LT(std::abs(steps - truth), truth / 4);
}

TEST_F(PhoneChoice, ChapterRunsWithTheChosenDetector) {
  const struct {
    const char* args;
    const char* started;
  } cases[] = {{"--platform ios", "MT: Start Apple Motion"}, {"--detector mountain", "MT: Start Mountian Motion"}};
  for (const auto& c : cases) {
    std::string out;
    ASSERT_EQ(RunSim(std::string(c.args) + " --story 1 --chapter 1 --seconds 40" + Data(), out), 0) << c.args << out;
    EXPECT_TRUE(Has(out, c.started)) << c.args;
    // The chosen detector must replace the default one, not run beside it.
    EXPECT_FALSE(Has(out, "MT: Start Android Motion")) << c.args;
    EXPECT_TRUE(Has(out, "The pupil left the chapter")) << c.args;
  }
}

TEST_F(PhoneChoice, UnknownPlatformsAndDetectorsAreRefused) {
  // The names are case-sensitive: IOS is refused although ios is valid. Each message must also
  // list the accepted values.
  const struct {
    const char* args;
    const char* message;
  } cases[] = {{"--platform windows", "--platform: windows not in {android,ios}"},
               {"--platform IOS", "--platform: IOS not in {android,ios}"},
               {"--detector android2", "--detector: android2 not in {phone,mountain}"}};
  for (const auto& c : cases) {
    std::string out;
    EXPECT_GT(RunSim(std::string(c.args) + Data(), out, SimOutput::Errors), 0) << c.args;
    EXPECT_TRUE(Has(out, c.message)) << c.args << "\n" << out;
  }
}

TEST_F(PhoneChoice, ARecordingWithGapsIsPlayedWithANoteOfEachGap) {
  // Two seconds of a walk-like signal, five seconds without samples, two more seconds.
  const fs::path walk = data / "gaps.csv";
  {
    std::ofstream out(walk);
    // Time stamps are in nanoseconds: the first sample is at 1 s and the step of 10,000,000 is 10
    // ms, so 200 samples make up two seconds.
    std::int64_t t = 1'000'000'000;
    int line = 0;
    for (int part = 0; part < 2; ++part) {
      // The second axis swings between 5.8 and 13.8 with a period of about 52 samples, close to
      // two swings a second.
      for (int i = 0; i < 200; ++i, t += 10'000'000, ++line)
        out << t << ",0.5," << (9.8 + 4 * std::sin(i * 0.12)) << ",1.0,0," << line / 50 << "\n";
      t += 5'000'000'000;
    }
  }
  for (const char* detector : {"phone", "mountain"}) {
    std::string out;
    ASSERT_EQ(RunSim("--replay " + walk.string() + " --detector " + detector + Data(), out), 0) << detector << out;
    EXPECT_TRUE(Has(out, "line 201: no samples for 5.0 s")) << detector << out;
    EXPECT_FALSE(Has(out, "nan")) << detector << out;
    EXPECT_FALSE(Has(out, "-nan")) << detector << out;
    // Both detectors must get the note about the gap, but only the mountain detector has to report
    // that it restarted its swing search.
    if (std::string(detector) == "mountain") {
      EXPECT_TRUE(Has(out, "W MT: Mountain: no accelerometer samples for 5.0 s, swing search restarted")) << out;
    }
  }
}
