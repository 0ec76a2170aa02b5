// Music that the app plays looping (a challenge's music, the theme music of the story and
// chapter screens) runs from its end into its start without a dip or a click.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "content/ContentAudio.h"

using namespace qor;
using namespace qor::test;

namespace {

constexpr double kSeamSpanS = 0.5;    // looked at on each side of the seam
constexpr double kSeamWindowS = 0.1;  // RMS windows across the seam, half a window apart
constexpr double kMaxDipDb = 5;       // below the clip's overall RMS

// The quietest window across the seam (the clip's last half second played into its first),
// in dB against the clip's overall RMS.
double SeamDipDb(const Sound& s) {
  std::vector<float> seam(s.samples.begin() + static_cast<std::ptrdiff_t>(s.At(s.length() - kSeamSpanS)),
                          s.samples.end());
  seam.insert(seam.end(), s.samples.begin(), s.samples.begin() + static_cast<std::ptrdiff_t>(s.At(kSeamSpanS)));
  const std::size_t w = s.At(kSeamWindowS);
  double quietest = 1e9;
  for (std::size_t i = 0; i + w <= seam.size(); i += w / 2) quietest = std::min(quietest, Dbfs(Rms(&seam[i], w)));
  return quietest - Dbfs(Rms(s));
}

// The step from the last sample to the first, against the largest step inside the clip.
bool SeamJumpsFurtherThanTheClip(const Sound& s) {
  float largest = 0;
  for (std::size_t i = 1; i < s.samples.size(); ++i) largest = std::max(largest, std::abs(s.samples[i] - s.samples[i - 1]));
  return std::abs(s.samples.front() - s.samples.back()) > largest;
}

// A 441 Hz sine of `frames` samples at 22050 Hz: 50 samples a period.
Sound Sine(std::size_t frames) {
  Sound s{"sine", 22050, {}};
  for (std::size_t i = 0; i < frames; ++i)
    s.samples.push_back(0.1f * static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i) / 50)));
  return s;
}

TEST(LoopSeam, AFadedOrCutLoopIsCaughtAndAWholeCycleLoopPasses) {
  const Sound whole = Sine(88200);  // 4 s, 1764 whole periods
  EXPECT_GT(SeamDipDb(whole), -1);
  EXPECT_FALSE(SeamJumpsFurtherThanTheClip(whole));

  Sound faded = whole;  // a bed's fade in over 1.5 s and out over 2.5 s
  for (std::size_t i = 0; i < faded.samples.size(); ++i) {
    const double t = static_cast<double>(i) / faded.rate;
    faded.samples[i] *= static_cast<float>(std::min({1.0, t / 1.5, (faded.length() - t) / 2.5}));
  }
  EXPECT_LT(SeamDipDb(faded), -kMaxDipDb);

  // A quarter period more: the seam drops from near the peak to zero.
  EXPECT_TRUE(SeamJumpsFurtherThanTheClip(Sine(88212)));
}

TEST(ShippedLoops, ChallengeAndThemeMusicLoopWithoutASeam) {
  ShippedContent content;
  std::vector<std::string> loops = content.themes();
  for (const auto& chapter : content.chapters())
    for (const auto& m : chapter.media)
      if (m.type == MediaType::Challenge) {
        if (!m.musicTrackPath.empty()) loops.push_back(m.musicTrackPath);
        // A choice challenge loops the music of the pace the pupil takes.
        for (const auto* pace : {&m.challengeData.SpeedUpMusic, &m.challengeData.KeepPaceMusic,
                                 &m.challengeData.SlowDownMusic})
          if (!pace->empty()) loops.push_back(*pace);
      }
  ASSERT_EQ(loops.size(), 2u + 5u + 6u + 2u)
      << "two story themes, five chapter themes, six challenges, the fast and slow music of a choice challenge";
  for (const auto& path : loops) {
    const Sound s = content.Load(path);
    ASSERT_GT(s.length(), 2 * kSeamSpanS) << path;
    EXPECT_GE(SeamDipDb(s), -kMaxDipDb) << path << " dips at its seam";
    EXPECT_FALSE(SeamJumpsFurtherThanTheClip(s)) << path << " clicks at its seam";
  }
}

}  // namespace
