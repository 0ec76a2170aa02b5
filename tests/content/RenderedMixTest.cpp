// What the pupil hears through a whole demo chapter, rendered by qor-sim with the master at
// 0 dB, stays under the soft limiter's knee: a pupil who ignores the challenge (so that
// corrections are spoken) and stands still once (so that the pause cues sound).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/ContentAudio.h"
#include "support/SimProcess.h"

using namespace qor::test;
namespace fs = std::filesystem;

namespace {

constexpr float kHeadroom = 0.1f;

struct ChapterRef {
  int story, chapter;
};

class RenderedMix : public ::testing::TestWithParam<ChapterRef> {
 protected:
  fs::path folder = MakeTempFolder("rendered-mix");
  ~RenderedMix() override { fs::remove_all(folder); }
};

TEST_P(RenderedMix, PeaksStayUnderTheLimiterKnee) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const auto [story, chapter] = GetParam();
  const fs::path pupil = folder / "stand.pupil";
  std::ofstream(pupil) << "walk 5 km/h 30 s\nstand 3 s\nwalk 5 km/h\n";
  const fs::path wav = folder / "heard.wav";
  const std::string args = "--quiet --story " + std::to_string(story) + " --chapter " + std::to_string(chapter) +
                           " --react ignore --pupil " + pupil.string() + " --wav " + wav.string() + " --data " +
                           (folder / "data").string() + " --content-audio " + AudioRoot().string();
  std::string out;
  ASSERT_EQ(RunSim(args, out), 0) << args;
  ASSERT_TRUE(Has(out, "The chapter reached its end")) << out;
  ASSERT_TRUE(Has(out, "automatic pause")) << out;

  const auto heard = qor::platform::AudioClip::FromFile(wav);
  ASSERT_TRUE(heard && heard->Load()) << wav;
  ASSERT_GT(heard->length(), 120) << out;
  const auto& samples = heard->Data();  // every channel
  float peak = 0;
  for (float x : samples) peak = std::max(peak, std::abs(x));
  EXPECT_GT(Dbfs(Rms(samples.data(), samples.size())), -40) << "the chapter is heard";
  EXPECT_LE(peak, kLimiterKnee - kHeadroom);
}

std::string ChapterName(const ::testing::TestParamInfo<ChapterRef>& p) {
  return "Story" + std::to_string(p.param.story) + "Chapter" + std::to_string(p.param.chapter);
}

// One chapter of each story, with the speed-up and the keep-pace challenge: the budget in
// MixLevelsTest covers every chapter, these renders check that budget against the app itself.
INSTANTIATE_TEST_SUITE_P(DemoChapters, RenderedMix, ::testing::Values(ChapterRef{1, 1}, ChapterRef{2, 2}),
                         ChapterName);

}  // namespace
