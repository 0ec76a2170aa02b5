// The generated narrations fit the part player: a part ends 5 s before its narration clip
// ends and the next step starts then (and after a chapter's last part the chapter pauses
// then), so the last 5 s of every narration must hold no speech.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "content/ContentAudio.h"
#include "system/ContentCreation/NewMedia.h"

using namespace qor;
using namespace qor::test;

namespace {

// The part player hands over this long before its narration ends.
constexpr double kHandOverS = 5;
// Speech must stop this long before the end: the hand-over and a breath.
constexpr double kRequiredTailS = 5.2;

Sound Synth(double seconds, int rate = 22050) {
  return Sound{"synth", rate, std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f)};
}
// A 200 Hz tone of peak `amplitude` from `from` to `to` seconds.
void Tone(Sound& s, double from, double to, float amplitude) {
  for (std::size_t i = s.At(from); i < s.At(to); ++i)
    s.samples[i] += amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 200 * static_cast<double>(i) / s.rate));
}

TEST(SpeechMeasure, TheSilentTailStartsAfterTheLastAudibleWindow) {
  const struct {
    const char* what;
    double toneFrom, toneTo;
    float amplitude;
    double expectedTail;
  } cases[] = {
      {"speech then silence", 1, 2, 0.5f, 6},
      {"speech up to the last window", 1, 7.95, 0.5f, 0},
      {"a quiet last word still counts", 6, 6.5, 0.01f, 1.5},   // about -43 dBFS RMS
      {"a hum under the threshold is silence", 0, 8, 0.002f, 8},  // about -57 dBFS RMS
  };
  for (const auto& c : cases) {
    Sound s = Synth(8);
    Tone(s, c.toneFrom, c.toneTo, c.amplitude);
    EXPECT_NEAR(SilentTailS(s), c.expectedTail, kWindowS + 1e-6) << c.what;
  }
}

class ShippedNarration : public ::testing::Test {
 protected:
  ShippedContent content;
};

TEST_F(ShippedNarration, EveryNarrationClipEndsInMoreThanFiveSecondsOfSilence) {
  const auto texts = FilesUnder(std::filesystem::path(QOR_TEST_CONTENT) / "Narration", ".txt");
  const auto clips = ClipsUnder("Narration");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(clips.size(), texts.size()) << "every narration text is spoken";
  for (const auto& file : clips) {
    const Sound s = FromFile(file);
    ASSERT_GT(s.rate, 0) << file;
    EXPECT_GT(SpeechEndS(s), 1) << file << " holds speech";
    EXPECT_GE(SilentTailS(s), kRequiredTailS) << file << ": speech within the last " << kHandOverS
                                              << " s overlaps the next step's voice";
  }
}

// After a chapter's highest cue the chapter pauses when the part hands over, so a part there
// that still speaks in its last 5 s is cut off in mid-sentence.
TEST_F(ShippedNarration, TheLastPartOfEveryChapterIsHeardToItsLastWord) {
  ASSERT_EQ(content.chapters().size(), 5u);
  for (const auto& chapter : content.chapters()) {
    ASSERT_FALSE(chapter.media.empty()) << chapter.Name();
    const int lastCue = chapter.media.back().cueID;
    int checked = 0;
    for (const auto& m : chapter.media) {
      if (m.cueID != lastCue) continue;
      ++checked;
      const Sound s = content.Load(m.narrativeTrackPath);
      ASSERT_GT(s.rate, 0) << chapter.Name() << ": " << m.narrativeTrackPath;
      const double heardUntil = s.length() - kHandOverS;
      EXPECT_LE(SpeechEndS(s), heardUntil) << chapter.Name() << ": " << m.name << " is paused "
                                           << SpeechEndS(s) - heardUntil << " s before its last word";
    }
    EXPECT_GE(checked, 1) << chapter.Name();
  }
}

}  // namespace
