// Every demo chapter, played by qor-sim on the web page's compressed audio, runs exactly as on
// the WAVs: the same steps, challenges, feedback lines, pauses and results at the same
// moments, to the hundredth of a second the log shows. The part player, the challenges and
// the feedback speaker time themselves by clip lengths, so a copy whose clips were longer or
// shorter (an encoder's priming left in, a resampled clip a few samples off) would move them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "content/ContentAudio.h"
#include "support/SimProcess.h"

using namespace qor::test;
namespace fs = std::filesystem;

namespace {

struct ChapterRef {
  int story, chapter;
};

// What a run prints, less what differs between any two runs: session ids, the data folder,
// wall-clock times and the timing summary.
std::string Comparable(std::string out, const fs::path& data) {
  for (std::size_t at; (at = out.find(data.string())) != std::string::npos;) out.replace(at, data.string().size(), "<data>");
  out = std::regex_replace(out, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"), "<id>");
  out = std::regex_replace(out, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}[T_][0-9]{2}[:-][0-9]{2}[:-][0-9]{2}Z?"), "<time>");
  out = std::regex_replace(out, std::regex("\nTiming: [^\n]*"), "");
  return out;
}

// The first line where two outputs part, with its number.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ha = static_cast<bool>(std::getline(sa, la)), hb = static_cast<bool>(std::getline(sb, lb));
    if (!ha && !hb) return "";
    if (la != lb || ha != hb)
      return "line " + std::to_string(n) + ":\n  WAV: " + (ha ? la : "(end)") + "\n  web: " + (hb ? lb : "(end)");
  }
}

TEST(WebChapterOutput, RunsDifferOnlyInIdsFoldersAndWallClock) {
  const std::string a = "[    4.07] [QOR] Run started -- session 6cd206ab-34ed-4c4c-9892-36b85973325b\n"
                        "  Saved: /tmp/a/QOR-resultater/loeb_2027-01-04_17-02-19_ukendt.txt at 2027-01-04T17:00:32Z\n"
                        "Timing: simulated 338 s in 0.183 s wall time\n";
  const std::string b = "[    4.07] [QOR] Run started -- session 858b3c81-4119-4607-b7eb-9557595432fd\n"
                        "  Saved: /tmp/b/QOR-resultater/loeb_2027-01-04_17-02-20_ukendt.txt at 2027-01-04T17:00:33Z\n"
                        "Timing: simulated 338 s in 0.190 s wall time\n";
  EXPECT_EQ(Comparable(a, "/tmp/a"), Comparable(b, "/tmp/b"));
  EXPECT_EQ(FirstDifference(Comparable(a, "/tmp/a"), Comparable(b, "/tmp/b")), "");
  const std::string later = "[    4.08] [QOR] Run started -- session 6cd206ab-34ed-4c4c-9892-36b85973325b\n";
  EXPECT_NE(FirstDifference(Comparable(a, "/tmp/a"), Comparable(later, "/tmp/a")), "");
}

class WebChapter : public ::testing::TestWithParam<ChapterRef> {
 protected:
  fs::path folder = MakeTempFolder("web-chapter");
  ~WebChapter() override { fs::remove_all(folder); }

  // The chapter's run on one audio root, comparable with another's.
  std::string Play(const std::string& name, const fs::path& audio) {
    const auto [story, chapter] = GetParam();
    const fs::path data = folder / name;
    const std::string args = "--seed 5 --story " + std::to_string(story) + " --chapter " + std::to_string(chapter) +
                             " --react ignore --pupil " + (folder / "stand.pupil").string() + " --content-audio " +
                             audio.string() + " --data " + data.string();
    std::string out;
    EXPECT_EQ(RunSim(args, out), 0) << args;
    EXPECT_TRUE(Has(out, "The chapter reached its end")) << name << ":\n" << out;
    return Comparable(out, data);
  }
};

TEST_P(WebChapter, PlaysAsOnTheWavs) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  // A pupil who ignores the challenges (so corrections are spoken) and stands still once (so
  // the automatic pause comes and goes).
  std::ofstream(folder / "stand.pupil") << "walk 5 km/h 30 s\nstand 8 s\nwalk 5 km/h\n";
  const std::string wav = Play("wav", QOR_CONTENT_AUDIO);
  const std::string web = Play("web", QOR_WEB_AUDIO);
  ASSERT_TRUE(Has(wav, "AutopauseSystem Pause")) << wav;
  EXPECT_EQ(FirstDifference(wav, web), "");
}

std::string ChapterName(const ::testing::TestParamInfo<ChapterRef>& p) {
  return "Story" + std::to_string(p.param.story) + "Chapter" + std::to_string(p.param.chapter);
}

INSTANTIATE_TEST_SUITE_P(DemoChapters, WebChapter,
                         ::testing::Values(ChapterRef{1, 1}, ChapterRef{1, 2}, ChapterRef{1, 3}, ChapterRef{2, 1},
                                           ChapterRef{2, 2}),
                         ChapterName);

}  // namespace
