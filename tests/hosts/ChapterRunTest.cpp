// `qor-sim --story s --chapter c`: a demo chapter played by the virtual pupil to its end, left
// early and resumed on the same data folder, and paused while the pupil stands still.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::SimBinary;

std::string Sim(const std::string& args) {
  std::string out;
  EXPECT_EQ(qor::test::RunSim(args, out), 0) << args;
  return out;
}

// The time stamp of the first summary line containing `text`, or -1.
double StampOf(const std::string& out, const std::string& text) {
  std::smatch m;
  const std::regex line("\\[ *([0-9.]+)\\] ([^\\n]*)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    if ((*it)[2].str().find(text) != std::string::npos) return std::stod((*it)[1].str());
  return -1;
}

class ChapterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  }
  void TearDown() override { fs::remove_all(data); }
  fs::path data = qor::test::MakeTempFolder("chapter-run");
};

TEST_F(ChapterRun, ADemoChapterReachesItsEndAndALeftOneResumesAtItsCue) {
  const std::string full = Sim("--story 1 --chapter 1 --data " + data.string());
  EXPECT_TRUE(Has(full, "Start chapter from: P0 at 0")) << full;
  EXPECT_TRUE(Has(full, "Chapter has ended"));
  EXPECT_TRUE(Has(full, "The chapter reached its end"));
  EXPECT_TRUE(Has(full, "P4 P04: narration")) << "the highest cue was heard";
  EXPECT_TRUE(Has(full, "(branch: P03_")) << "the alternatives of cue 3 were chosen between";
  EXPECT_TRUE(Has(full, "simulated s per wall s"));

  fs::remove_all(data);
  fs::create_directories(data);
  const std::string left = Sim("--quiet --story 1 --chapter 1 --seconds 50 --data " + data.string());
  EXPECT_TRUE(Has(left, "The pupil left the chapter at P1")) << left;
  const std::string resumed = Sim("--story 1 --chapter 1 --data " + data.string());
  EXPECT_TRUE(Has(resumed, "Start chapter from: P1 at 0")) << resumed;
  EXPECT_FALSE(Has(resumed, "P0 P00: narration")) << "the part heard before is not played again";
  EXPECT_TRUE(Has(resumed, "The chapter reached its end"));
}

TEST_F(ChapterRun, StandingStillPausesAndWalkingOnResumesAfterTheVoiceLead) {
  const fs::path script = data / "stand.pupil";
  std::ofstream(script) << "walk 5 km/h 40 s\nstand 3 s\nwalk 5 km/h\n";
  const std::string out = Sim("--quiet --story 1 --chapter 1 --pupil " + script.string() + " --data " + data.string());
  const double paused = StampOf(out, "automatic pause");
  const double sound = StampOf(out, "resume sound");
  const double continued = StampOf(out, "the story continues");
  ASSERT_GT(paused, 0) << out;
  EXPECT_GT(paused, 40.0);
  EXPECT_LT(paused, 41.5) << "about a second of stillness pauses";
  EXPECT_GT(sound, 43.0) << "the resume waits for the pupil to walk again";
  EXPECT_LT(sound, 44.5);
  EXPECT_NEAR(continued - sound, 1.2, 0.05);
  EXPECT_TRUE(Has(out, "The chapter reached its end"));
}

}  // namespace
