// The web page's compressed audio (QOR_WEB_AUDIO, made by content/web-audio) against the
// generated WAVs it comes from (QOR_CONTENT_AUDIO): every clip is there under the asset path
// the app asks for; it is as long as its WAV (sample for sample where the rate is kept, to
// within a sample where it is not), since the part player, the challenges and the feedback
// speaker time themselves by clip lengths; it is as loud (less at most the overshoot taken
// off its peaks), without new peaks; it starts and ends where its WAV does, with no step at
// its first or last sample; and its sound begins and ends where it did. The whole copy fits
// its share of the page's download.
//
// The content checks of tests/content (seams of the loops, silent narration tails, the mix
// under the limiter, rendered chapters) run once more over this copy as the test
// Content.OnWebAudio, and WebChapterTest plays every chapter on both copies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "content/ContentAudio.h"
#include "platform/assets/AssetStore.h"

using namespace qor;
using namespace qor::test;
namespace fs = std::filesystem;

namespace {

// Vorbis overshoots the sharpest peaks by up to 1.3 dB at these qualities; content/web-audio
// encodes such a clip again, quieter, until it peaks no higher than its WAV (to within a
// tenth of a dB), so that the level budget under the mixer's limiter holds for the copy too.
// The loudness of what is heard may drop by that overshoot; an error of 2 dB is told.
constexpr double kNewPeakDb = 0.2;
constexpr double kLoudnessDb = 1.5;
// A clip that starts or ends in silence: a step at its first or last sample quieter than this
// (-50 dBFS, the silence of the content checks) is not heard.
constexpr float kEdgeStep = 0.00316f;
// A clip that starts with its sound (an interface sound's attack): its first sample stays this
// close to the WAV's, as a share of the clip's peak, so the attack is not smeared into a step.
constexpr float kAttackShare = 0.05f;
// Speech starts and ends within two windows of where it did: a Vorbis long block spreads the
// noise of an onset up to half a block (46 ms at 22050 Hz) ahead of it, into the window before.
constexpr double kTimingS = 2 * kWindowS;
// The page's 10 MB less the program (2 MB, gzipped) and the rest of its content (fonts,
// sprites, records: 2.5 MB uncompressed).
constexpr std::uintmax_t kAudioShareBytes = 5'500'000;

std::string Seconds(double s) { return std::to_string(s) + " s"; }

// How a clip is played: speech and interface sounds are timed (where their sound starts and
// ends matters); a music bed only fades in and out; a loop runs from its end into its start,
// so its edges are a seam, which the seam checks look at.
enum class Kind { Timed, Bed, Loop };

constexpr double kEdgeS = 0.01;
bool StartsSilent(const Sound& s) { return !Loud(s.samples.data(), std::min(s.At(kEdgeS), s.samples.size())); }

// What tells a compressed clip from its WAV; empty when nothing does.
std::vector<std::string> Differences(const Sound& wav, const Sound& ogg, Kind kind = Kind::Timed) {
  std::vector<std::string> out;
  if (wav.rate <= 0 || wav.samples.empty()) return {"no WAV to compare with"};
  if (ogg.rate <= 0 || ogg.samples.empty()) return {"unreadable"};
  if (ogg.rate == wav.rate) {
    if (ogg.samples.size() != wav.samples.size())
      out.push_back(std::to_string(ogg.samples.size()) + " samples instead of " + std::to_string(wav.samples.size()));
  } else if (std::abs(ogg.length() - wav.length()) > (1.0 + 1e-6) / ogg.rate) {
    out.push_back("lasts " + Seconds(ogg.length()) + " instead of " + Seconds(wav.length()));
  }
  Loudness a, b;
  a.Add(wav);
  b.Add(ogg);
  if (std::abs(b.Dbfs() - a.Dbfs()) > kLoudnessDb)
    out.push_back("loudness " + std::to_string(b.Dbfs()) + " dBFS instead of " + std::to_string(a.Dbfs()));
  if (Dbfs(Peak(ogg)) > Dbfs(Peak(wav)) + kNewPeakDb)
    out.push_back("peaks at " + std::to_string(Dbfs(Peak(ogg))) + " dBFS, the WAV at " + std::to_string(Dbfs(Peak(wav))));
  if (kind != Kind::Loop) {
    if (StartsSilent(wav) ? std::abs(ogg.samples.front()) > kEdgeStep
                          : std::abs(ogg.samples.front() - wav.samples.front()) > kAttackShare * Peak(wav))
      out.push_back("starts with a step to " + std::to_string(ogg.samples.front()) + " from the WAV's " +
                    std::to_string(wav.samples.front()));
    if (std::abs(ogg.samples.back()) > std::abs(wav.samples.back()) + kEdgeStep)
      out.push_back("ends with a step from " + std::to_string(ogg.samples.back()));
  }
  if (kind == Kind::Timed && std::abs(SpeechStartS(ogg) - SpeechStartS(wav)) > kTimingS + 1e-9)
    out.push_back("sound starts at " + Seconds(SpeechStartS(ogg)) + " instead of " + Seconds(SpeechStartS(wav)));
  if (kind == Kind::Timed && std::abs(SpeechEndS(ogg) - SpeechEndS(wav)) > kTimingS + 1e-9)
    out.push_back("sound ends at " + Seconds(SpeechEndS(ogg)) + " instead of " + Seconds(SpeechEndS(wav)));
  return out;
}

// Half a second of silence, a 300 Hz tone with 10 ms fades for 2 s, a second of silence.
Sound Clip(int rate = 22050) {
  Sound s{"clip", rate, std::vector<float>(static_cast<std::size_t>(3.5 * rate), 0.0f)};
  for (std::size_t i = s.At(0.5); i < s.At(2.5); ++i) {
    const double t = static_cast<double>(i) / rate - 0.5;
    const double fade = std::min({1.0, t / 0.01, (2 - t) / 0.01});
    s.samples[i] = static_cast<float>(0.3 * fade * std::sin(2 * std::numbers::pi * 300 * t));
  }
  return s;
}

TEST(WebAudioDifferences, EachKindOfDamageIsToldAndAFaithfulCopyPasses) {
  const Sound wav = Clip();
  EXPECT_THAT(Differences(wav, wav), ::testing::IsEmpty());

  // The same clip at a third of the rate, one sample shorter: what resampling may do.
  Sound resampled = Clip(7350);
  resampled.samples.pop_back();
  EXPECT_THAT(Differences(wav, resampled), ::testing::IsEmpty());

  const struct {
    const char* what;
    void (*damage)(Sound&);
    const char* told;
  } cases[] = {
      {"the encoder's priming left in front",
       [](Sound& s) { s.samples.insert(s.samples.begin(), 1024, 0.0f); }, "samples instead of"},
      {"padding at the end", [](Sound& s) { s.samples.resize(s.samples.size() + 64, 0.0f); }, "samples instead of"},
      {"resampled two samples short",
       [](Sound& s) {
         s = Clip(7350);
         s.samples.resize(s.samples.size() - 2);
       },
       "lasts"},
      {"2 dB quieter", [](Sound& s) { for (float& x : s.samples) x *= 0.794f; }, "loudness"},
      {"a click in the silence", [](Sound& s) { s.samples[s.At(3)] = 0.5f; }, "peaks at"},
      {"a step at the first sample", [](Sound& s) { s.samples.front() = 0.01f; }, "starts with a step"},
      {"a step at the last sample", [](Sound& s) { s.samples.back() = -0.01f; }, "ends with a step"},
      {"the sound a fifth of a second late",
       [](Sound& s) {
         s.samples.insert(s.samples.begin(), s.At(0.2), 0.0f);
         s.samples.resize(s.samples.size() - s.At(0.2));
       },
       "sound starts at"},
      {"the tone's last fifth of a second cut",
       [](Sound& s) { std::fill(s.samples.begin() + static_cast<std::ptrdiff_t>(s.At(2.3)), s.samples.end(), 0.0f); },
       "sound ends at"},
  };
  for (const auto& c : cases) {
    Sound ogg = Clip();
    c.damage(ogg);
    EXPECT_THAT(Differences(wav, ogg), ::testing::Contains(::testing::HasSubstr(c.told))) << c.what;
  }

  // A music bed's fades are not timed.
  Sound late = Clip();
  late.samples.insert(late.samples.begin(), late.At(0.2), 0.0f);
  late.samples.resize(wav.samples.size());
  EXPECT_THAT(Differences(wav, late, Kind::Bed), ::testing::IsEmpty());
}

// An interface sound that starts with its attack, 2 ms long; and a loop, whose edges are a seam.
TEST(WebAudioDifferences, AnAttackSmearedIntoAStepIsToldAndALoopsEdgesAreLeftToTheSeamChecks) {
  Sound attack{"attack", 22050, std::vector<float>(22050, 0.0f)};
  for (std::size_t i = 0; i < attack.At(0.5); ++i) {
    const double t = static_cast<double>(i) / attack.rate;
    attack.samples[i] = static_cast<float>(0.3 * std::min(1.0, t / 0.002) * std::sin(2 * std::numbers::pi * 1000 * t));
  }
  Sound smeared = attack;
  smeared.samples.front() = 0.03f;  // a tenth of the peak
  EXPECT_THAT(Differences(attack, smeared), ::testing::Contains(::testing::HasSubstr("starts with a step")));
  Sound close = attack;
  close.samples.front() = 0.003f;  // a hundredth
  EXPECT_THAT(Differences(attack, close), ::testing::IsEmpty());

  Sound loop = attack;
  loop.samples.resize(attack.At(0.5));
  Sound coded = loop;
  coded.samples.front() += 0.03f;
  coded.samples.back() += 0.01f;
  EXPECT_THAT(Differences(loop, coded, Kind::Loop), ::testing::IsEmpty());
  EXPECT_THAT(Differences(loop, coded), ::testing::Contains(::testing::HasSubstr("starts with a step")));
}

// Asset path of a file under `root`: its relative path without the extension.
std::string AssetPath(const fs::path& root, const fs::path& file) {
  return fs::relative(file, root).replace_extension().generic_string();
}

// The music the app plays looping: the theme music of the story and chapter screens, a
// challenge's music (a choice challenge's for each pace) and a story choice's music while it
// waits for the answer, as the content records name them.
std::set<std::string> LoopedMusic() {
  ShippedContent content;
  std::set<std::string> loops(content.themes().begin(), content.themes().end());
  for (const auto& chapter : content.chapters())
    for (const auto& m : chapter.media)
      if (m.type == MediaType::StoryChoice && !m.musicTrackPath.empty())
        loops.insert(m.musicTrackPath);
      else if (m.type == MediaType::Challenge)
        for (const auto* path : {&m.musicTrackPath, &m.challengeData.SpeedUpMusic, &m.challengeData.KeepPaceMusic,
                                 &m.challengeData.SlowDownMusic})
          if (!path->empty()) loops.insert(*path);
  return loops;
}

class WebAudio : public ::testing::Test {
 protected:
  const fs::path wavRoot = QOR_CONTENT_AUDIO;
  const fs::path oggRoot = QOR_WEB_AUDIO;
  const std::vector<fs::path> wavs = FilesUnder(wavRoot, ".wav");
  const std::vector<fs::path> oggs = FilesUnder(oggRoot, ".ogg");
};

TEST_F(WebAudio, EveryClipIsThereAndTheAssetStoreFindsIt) {
  ASSERT_FALSE(wavs.empty());
  std::set<std::string> wanted, made;
  for (const auto& f : wavs) wanted.insert(AssetPath(wavRoot, f));
  for (const auto& f : oggs) made.insert(AssetPath(oggRoot, f));
  EXPECT_EQ(made, wanted);
  std::vector<fs::path> others;
  for (const auto& e : fs::recursive_directory_iterator(oggRoot))
    if (!e.is_directory() && e.path().extension() != ".ogg") others.push_back(e.path());
  EXPECT_THAT(others, ::testing::IsEmpty()) << "the page packs the folder as it is: nothing but the clips";

  platform::AssetStore store({QOR_TEST_CONTENT, oggRoot});
  for (const auto& path : wanted) {
    EXPECT_EQ(store.FindAudioFile(path), oggRoot / (path + ".ogg")) << path;
    EXPECT_NE(store.LoadAudioClip(path), nullptr) << path;
  }
}

TEST_F(WebAudio, EveryClipKeepsItsLengthLoudnessEdgesAndTiming) {
  ASSERT_FALSE(wavs.empty());
  const std::set<std::string> loops = LoopedMusic();
  ASSERT_FALSE(loops.empty());
  for (const auto& wavFile : wavs) {
    const std::string path = AssetPath(wavRoot, wavFile);
    const Sound wav = FromFile(wavFile);
    const Sound ogg = FromFile(oggRoot / (path + ".ogg"));
    const bool music = path.starts_with("Music/");
    const Kind kind = loops.contains(path) ? Kind::Loop : music ? Kind::Bed : Kind::Timed;
    EXPECT_THAT(Differences(wav, ogg, kind), ::testing::IsEmpty()) << path;
    // Speech and the interface sounds keep their rate, and so their exact length.
    if (!music) {
      EXPECT_EQ(ogg.rate, wav.rate) << path;
    }
  }
}

TEST_F(WebAudio, TheCopyFitsItsShareOfThePageDownload) {
  std::uintmax_t bytes = 0;
  for (const auto& f : oggs) bytes += fs::file_size(f);
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, kAudioShareBytes);
}

}  // namespace
