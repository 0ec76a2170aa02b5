// The demo content is levelled for the app's mix, which sums its sources at unit gain (with
// the master at 0 dB) and bends sums above the limiter's knee: the peaks of everything that
// can sound at once stay under the knee, and the interface sounds are as loud as the voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "content/ContentAudio.h"
#include "system/GUI/AudioClipTypes.h"

using namespace qor;
using namespace qor::test;

namespace {

constexpr double kHandOverS = 5;         // a part hands over this long before its narration ends
constexpr float kHeadroom = 0.1f;        // kept free under the knee
constexpr double kLoudnessSpanDb = 3;    // interface sounds against the voice

std::string InterfaceSound(AudioClipTypes t) { return std::string("AudioFiles/") + AudioClipTypeName(t); }

class ShippedLevels : public ::testing::Test {
 protected:
  ShippedContent content;

  float LoudestOf(const std::vector<std::string>& paths) {
    float p = 0;
    for (const auto& path : paths) {
      const auto s = content.Load(path);
      EXPECT_GT(s.rate, 0) << path;
      p = std::max(p, Peak(s));
    }
    return p;
  }
  // The sum of the `n` loudest peaks among `paths`.
  float LoudestSum(const std::vector<std::string>& paths, std::size_t n) {
    std::vector<float> peaks;
    for (const auto& path : paths) peaks.push_back(Peak(content.Load(path)));
    std::sort(peaks.rbegin(), peaks.rend());
    float sum = 0;
    for (std::size_t i = 0; i < std::min(n, peaks.size()); ++i) sum += peaks[i];
    return sum;
  }
};

// What sounds at once, as the app plays the content:
// - in a chapter: the step's voice (its narration, or a challenge's feedback line: lines come
//   only after the challenge's narration is spoken, see ChallengeNarrationTest), the last 5 s
//   of the previous narration, two music beds (the step's own and the previous one fading out
//   over the hand-over, or a challenge's loop fading out after it) and a button the pupil
//   presses (Click, PlayPause). The automatic-pause cues and the chapter-end sound play while
//   the story is paused (the resume cue ends before the story goes on), each with at most a
//   button sound.
// - on the story and chapter screens: both theme musics across their cross-fade, the story's
//   click sound and two interface sounds (a swipe's start and end, or a swipe and a click).
TEST_F(ShippedLevels, WhatSoundsAtOnceStaysUnderTheLimiterKnee) {
  const auto narrations = ClipsUnder("Narration");
  const auto lines = ClipsUnder("Feedback");
  ASSERT_FALSE(narrations.empty());
  ASSERT_FALSE(lines.empty());
  float voice = 0, tail = 0;
  for (const auto& f : narrations) {
    const auto s = FromFile(f);
    voice = std::max(voice, Peak(s, 0, s.length() - kHandOverS));
    tail = std::max(tail, Peak(s, s.length() - kHandOverS));
  }
  for (const auto& f : lines) voice = std::max(voice, Peak(FromFile(f)));

  std::vector<std::string> beds;
  for (const auto& chapter : content.chapters())
    for (const auto& m : chapter.media)
      if (!m.musicTrackPath.empty()) beds.push_back(m.musicTrackPath);
  const float bed = LoudestOf(beds);
  const float button = LoudestOf({InterfaceSound(AudioClipTypes::Click), InterfaceSound(AudioClipTypes::PlayPause)});
  const float chapterSum = voice + tail + 2 * bed + button;
  EXPECT_LE(chapterSum, kLimiterKnee - kHeadroom)
      << "voice " << voice << ", previous narration's tail " << tail << ", beds 2 x " << bed << ", button " << button;

  const float cue = LoudestOf({InterfaceSound(AudioClipTypes::AutoPause), InterfaceSound(AudioClipTypes::AutoResume),
                               InterfaceSound(AudioClipTypes::ChapterFinished)});
  EXPECT_LE(cue + button, kLimiterKnee - kHeadroom);

  std::vector<std::string> clicks, interface;
  for (const auto& story : content.stories()) clicks.push_back(story.GUIThemeClick);
  for (auto t : kAllAudioClipTypes) interface.push_back(InterfaceSound(t));
  const float screens = 2 * LoudestOf(content.themes()) + LoudestOf(clicks) + LoudestSum(interface, 2);
  EXPECT_LE(screens, kLimiterKnee - kHeadroom);
}

// Two beds at most: a bed outlasts its part's hand-over by less than any step lasts.
TEST_F(ShippedLevels, APartsMusicEndsBeforeTheStepAfterTheNextBegins) {
  double shortestStep = 1e9, longestOverhang = 0;
  for (const auto& chapter : content.chapters()) {
    for (const auto& m : chapter.media) {
      if (m.type == MediaType::Challenge) {
        shortestStep = std::min<double>(shortestStep, m.challengeData.duration);
        continue;
      }
      const double part = content.Load(m.narrativeTrackPath).length() - kHandOverS;
      shortestStep = std::min(shortestStep, part);
      longestOverhang = std::max(longestOverhang, content.Load(m.musicTrackPath).length() - part);
    }
  }
  EXPECT_LT(longestOverhang, shortestStep);
}

TEST_F(ShippedLevels, InterfaceSoundsAreAsLoudAsTheVoice) {
  Loudness speech;
  for (const auto& f : ClipsUnder("Narration"))
    speech.Add(FromFile(f));
  ASSERT_GT(speech.frames, 0u);
  std::vector<std::string> sounds;
  for (auto t : kAllAudioClipTypes) sounds.push_back(InterfaceSound(t));
  for (const auto& story : content.stories()) sounds.push_back(story.GUIThemeClick);
  for (const auto& path : sounds) {
    Loudness l;
    const auto s = content.Load(path);
    ASSERT_GT(s.rate, 0) << path;
    l.Add(s);
    EXPECT_NEAR(l.Dbfs(), speech.Dbfs(), kLoudnessSpanDb) << path << " against the voice's " << speech.Dbfs() << " dBFS";
  }
}

}  // namespace
