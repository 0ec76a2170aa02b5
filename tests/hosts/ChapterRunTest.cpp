// `qor-sim --story s --chapter c`: a demo chapter played by the virtual pupil to its end, left
// early and resumed on the same data folder, and paused while the pupil stands still.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sndfile.h>

#include "platform/storage/SqliteSettings.h"
#include "support/SimProcess.h"
#include "system/SaveSystem/SavedDataXml.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::SimBinary;

// A nonzero exit is recorded as a failure with EXPECT, so the test goes on and the caller still
// gets the output for its own checks.
std::string Sim(const std::string& args) {
  std::string out;
  EXPECT_EQ(qor::test::RunSim(args, out), 0) << args;
  return out;
}

// The time stamp of the first summary line containing `text`, or -1.
double StampOf(const std::string& out, const std::string& text) {
  std::smatch m;
  // Group 1 is the stamp without its padding and group 2 the rest of the line, so "[  41.2]
  // automatic pause" gives 41.2 and the text to search in.
  const std::regex line("\\[ *([0-9.]+)\\] ([^\\n]*)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    if ((*it)[2].str().find(text) != std::string::npos) return std::stod((*it)[1].str());
  // The pattern takes no minus sign, so -1 can't be mistaken for a real stamp. Callers test for a
  // value above 0 before they rely on the result.
  return -1;
}

// Gives each test a data folder of its own. Runs within one test share it, and that is how a later
// run finds the chapter state that an earlier one saved.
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
  {
    // Closing the finished chapter marks it finished in the saved record.
    auto settings = qor::platform::SqliteSettings::Open((data / "settings.sqlite3").string());
    // The options count stories and chapters from 1 but the saved record counts from 0, so --story
    // 1 --chapter 1 is looked up below as storyRef 0 and chapterID 0.
    ASSERT_NE(settings, nullptr);
    const auto saved = qor::SavedDataXml::Read(settings->GetString("Save"));
    ASSERT_TRUE(saved.record) << saved.error;
    bool marked = false;
    for (const auto& c : saved.record->savedChapters) marked |= c.storyRef == 0 && c.chapterID == 0 && c.chapterIsFinished;
    EXPECT_TRUE(marked);
  }

  // The finished record has to go before the next run, which must start as a new pupil would. The
  // block above has closed the settings database by now.
  fs::remove_all(data);
  fs::create_directories(data);
  // Fifty seconds end the run inside P1. The following run has to start at P1 at 0, which is the
  // beginning of that cue and not the second at which the pupil left it.
  const std::string left = Sim("--quiet --story 1 --chapter 1 --seconds 50 --data " + data.string());
  EXPECT_TRUE(Has(left, "The pupil left the chapter at P1")) << left;
  const std::string resumed = Sim("--story 1 --chapter 1 --data " + data.string());
  EXPECT_TRUE(Has(resumed, "Start chapter from: P1 at 0")) << resumed;
  EXPECT_FALSE(Has(resumed, "P0 P00: narration")) << "the part heard before is not played again";
  EXPECT_TRUE(Has(resumed, "The chapter reached its end"));
}

TEST_F(ChapterRun, StandingStillPausesAndWalkingOnResumesAfterTheVoiceLead) {
  const fs::path script = data / "stand.pupil";
  // The pupil walks until 40 s, stands until 43 s and then walks for the rest of the run; the time
  // windows below follow from these two moments. The temporary stream closes at the end of the
  // statement, so the script is complete on disk before the simulator reads it.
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
  // The story follows the resume sound by 1.2 s: with the sound at 43.80, it must continue between
  // 44.95 and 45.05. A missing line gives -1 and fails here too.
  EXPECT_NEAR(continued - sound, 1.2, 0.05);
  EXPECT_TRUE(Has(out, "The chapter reached its end"));
}

TEST_F(ChapterRun, ARenderEndsWhenTheFinishedSoundHasEnded) {
  // Leave during the last part, so that the render only covers the chapter's end.
  const fs::path first = data / "first";
  // This complete run only finds out when P4 begins. It has its own subfolder, because a finished
  // chapter saved in the main folder would change where the next run starts.
  const double lastPart = StampOf(Sim("--quiet --story 1 --chapter 1 --data " + first.string()), "P4 P04");
  ASSERT_GT(lastPart, 0);
  std::string out;
  // One second past the start of P4: a stamp of 200.5 gives --seconds 201.5. This relies on both
  // runs reaching P4 at the same simulated time, which the check on "left the chapter at P4"
  // confirms.
  ASSERT_EQ(qor::test::RunSim("--quiet --story 1 --chapter 1 --seconds " + std::to_string(lastPart + 1) + " --data " +
                                  data.string(),
                              out),
            0);
  ASSERT_TRUE(Has(out, "The pupil left the chapter at P4")) << out;
  const fs::path wav = data / "end.wav";
  const std::string log = Sim("--story 1 --chapter 1 --wav " + wav.string() + " --data " + data.string());
  const double ended = StampOf(log, "Chapter has ended");
  ASSERT_GT(ended, 0) << log;

  SF_INFO info{};
  SNDFILE* f = sf_open(wav.string().c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  const double seconds = static_cast<double>(info.frames) / info.samplerate;
  // The stamp is compared directly with the file's length, so the log and the render must both
  // count from the start of this run. The lower bound leaves 0.05 s of slack on the 1.6 s.
  EXPECT_GE(seconds, ended + 1.55) << "the 1.6-s finished sound is in the render whole";
  EXPECT_LT(seconds, ended + 2.5) << "and the render stops once it has ended";
  // The finished sound is heard after the chapter end: its second half is not silent.
  double energy = 0;
  // The time is cut to a whole frame before it is multiplied by the channel count, so the index
  // falls on the first channel of a frame. At 48000 Hz stereo, an end at 10.0 s gives frame 518400
  // and index 1036800.
  const auto from = static_cast<std::size_t>((ended + 0.8) * info.samplerate) * static_cast<std::size_t>(info.channels);
  const auto to = static_cast<std::size_t>((ended + 1.3) * info.samplerate) * static_cast<std::size_t>(info.channels);
  for (std::size_t i = from; i < to && i < samples.size(); ++i) energy += samples[i] * samples[i];
  EXPECT_GT(energy, 0.1);
}

TEST_F(ChapterRun, SpeedSetsThePaceOfAChapterRunAndClashesWithAnotherPaceAreRefused) {
  const std::string out = Sim("--debug-speed --speed 12 --story 1 --chapter 1 --seconds 30 --data " + data.string());
  EXPECT_TRUE(Has(out, "[Baseline] Første skøn: 12.0 km/t")) << out;

  const fs::path script = data / "walk.pupil";
  std::ofstream(script) << "walk 5 km/h\n";
  // Both other ways of setting a pace are tried against --speed 12, and both ask for 5 km/h. The
  // exit code must be exactly 1.
  for (const std::string& args : std::vector<std::string>{"--speed 12 --walk 5", "--speed 12 --pupil " + script.string()}) {
    std::string refused;
    EXPECT_EQ(qor::test::RunSim(args + " --story 1 --chapter 1 --seconds 5 --data " + data.string(), refused), 1)
        << args;
  }
  std::string same;
  EXPECT_EQ(qor::test::RunSim("--speed 6 --walk 6 --quiet --story 1 --chapter 1 --seconds 5 --data " + data.string(),
                              same),
            0)
      << "the same pace given twice is fine";
}

}  // namespace
