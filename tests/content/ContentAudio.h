#pragma once
// Measures for the generated demo audio, and the shipped chapters as the app loads them.
//
// A clip is read as mono samples and looked at in short windows: a window is silent when its
// RMS stays under kSilenceDbfs. Speech ends where the last loud window ends; what follows is
// the clip's silent tail. The chapters come from the content loader over the authored content
// and the build's generated audio (QOR_CONTENT_AUDIO), exactly as the app reads them.
//
// The same checks hold for the web page's compressed copy of the audio: with QOR_TEST_AUDIO
// naming another audio root (the test Content.OnWebAudio names QOR_WEB_AUDIO_DIR), every clip
// is read from there instead, WAV or Ogg Vorbis as the asset store finds it. (A test program
// under node, in the web build, sees no environment: there it reads the WAVs.)
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "platform/audio/AudioClip.h"
#include "support/TestWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"

namespace qor::test {

constexpr double kWindowS = 0.05;
constexpr double kSilenceDbfs = -50;

// The soft limiter of the audio output bends sums whose magnitude passes this (AudioDevice).
constexpr float kLimiterKnee = 0.9f;

// The audio root the checks read: QOR_TEST_AUDIO when set, else the generated WAVs.
inline std::filesystem::path AudioRoot() {
  const char* root = std::getenv("QOR_TEST_AUDIO");
  return root && *root ? std::filesystem::path(root) : std::filesystem::path(QOR_CONTENT_AUDIO);
}

inline double Dbfs(double linear) { return 20 * std::log10(std::max(linear, 1e-9)); }

struct Sound {
  std::string path;  // asset path
  int rate = 0;
  std::vector<float> samples;  // mono

  double length() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
  // The sample at `seconds`, at most the end. Compared before the conversion: a time far past
  // the end does not fit a 32-bit size_t (WebAssembly).
  std::size_t At(double seconds) const {
    const double i = std::max(seconds, 0.0) * rate + 0.5;
    return i >= static_cast<double>(samples.size()) ? samples.size() : static_cast<std::size_t>(i);
  }
};

inline Sound FromClip(const std::string& path, const platform::AudioClip& clip) {
  Sound s{path, clip.frequency(), {}};
  if (!clip.Load()) return s;
  const auto& data = clip.Data();
  const int ch = std::max(clip.channels(), 1);
  s.samples.resize(data.size() / static_cast<std::size_t>(ch));
  for (std::size_t i = 0; i < s.samples.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < ch; ++c) sum += data[i * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c)];
    s.samples[i] = sum / static_cast<float>(ch);
  }
  return s;
}

inline Sound FromFile(const std::filesystem::path& file) {
  auto clip = platform::AudioClip::FromFile(file);
  return clip ? FromClip(file.string(), *clip) : Sound{file.string(), 0, {}};
}

inline double Rms(const float* x, std::size_t n) {
  if (n == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(n));
}

inline double Rms(const Sound& s) { return Rms(s.samples.data(), s.samples.size()); }

inline float Peak(const Sound& s, double from = 0, double to = 1e9) {
  float p = 0;
  for (std::size_t i = s.At(from); i < s.At(to); ++i) p = std::max(p, std::abs(s.samples[i]));
  return p;
}

inline std::size_t WindowFrames(const Sound& s) { return std::max<std::size_t>(1, s.At(kWindowS)); }

inline bool Loud(const float* x, std::size_t n) { return Dbfs(Rms(x, n)) >= kSilenceDbfs; }

// End of the last window that is not silent, in seconds; 0 for a silent clip.
inline double SpeechEndS(const Sound& s) {
  const std::size_t w = WindowFrames(s);
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.samples.size(); i += w) {
    const std::size_t n = std::min(w, s.samples.size() - i);
    if (Loud(&s.samples[i], n)) end = i + n;
  }
  return static_cast<double>(end) / s.rate;
}

// Start of the first window that is not silent, in seconds; the length for a silent clip.
inline double SpeechStartS(const Sound& s) {
  const std::size_t w = WindowFrames(s);
  for (std::size_t i = 0; i < s.samples.size(); i += w)
    if (Loud(&s.samples[i], std::min(w, s.samples.size() - i))) return static_cast<double>(i) / s.rate;
  return s.length();
}

inline double SilentTailS(const Sound& s) { return s.length() - SpeechEndS(s); }

// RMS over the windows that are not silent: the loudness of what is heard, pauses left out.
struct Loudness {
  double sumSquares = 0;
  std::size_t frames = 0;
  void Add(const Sound& s) {
    const std::size_t w = WindowFrames(s);
    for (std::size_t i = 0; i < s.samples.size(); i += w) {
      const std::size_t n = std::min(w, s.samples.size() - i);
      if (!Loud(&s.samples[i], n)) continue;
      for (std::size_t k = i; k < i + n; ++k) sumSquares += static_cast<double>(s.samples[k]) * s.samples[k];
      frames += n;
    }
  }
  double Dbfs() const { return frames ? test::Dbfs(std::sqrt(sumSquares / static_cast<double>(frames))) : -200; }
};

// The demo chapters as the app loads them, in a world whose asset store reads the authored
// content and the generated audio.
class ShippedContent {
 public:
  struct Chapter {
    int story = 0, chapter = 0;  // folder numbers
    std::vector<NewMedia> media;  // ordered by cue
    std::string Name() const { return "story " + std::to_string(story) + " chapter " + std::to_string(chapter); }
  };

  ShippedContent() {
    store_ = &w_->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(
        std::vector<std::filesystem::path>{QOR_TEST_CONTENT, AudioRoot()}));
    ContentLoaderSystem::Instantiate();
    ContentLoaderSystem::LoadStoryAssets();
    stories_ = ContentLoaderSystem::StoryList();
    for (std::size_t s = 0; s < stories_.size(); ++s) {
      ContentLoaderSystem::LoadChapterAssets(static_cast<int>(s) + 1);
      themes_.push_back(stories_[s].GUITheme);
      const auto chapterRecords = ContentLoaderSystem::ChapterList();
      for (std::size_t c = 0; c < chapterRecords.size(); ++c) {
        themes_.push_back(chapterRecords[c].GUItheme);
        ContentLoaderSystem::LoadMediaAssets(static_cast<int>(s) + 1, static_cast<int>(c) + 1);
        chapters_.push_back({static_cast<int>(s) + 1, static_cast<int>(c) + 1, ContentLoaderSystem::MediaList()});
      }
    }
  }

  const std::vector<StoryData>& stories() const { return stories_; }
  const std::vector<Chapter>& chapters() const { return chapters_; }
  // Theme music of the story and chapter screens, which play it looping.
  const std::vector<std::string>& themes() const { return themes_; }

  // The clip at an asset path; an empty sound (rate 0) when it is missing.
  Sound Load(const std::string& path) {
    auto clip = store_->LoadAudioClip(path);
    return clip ? FromClip(path, *clip) : Sound{path, 0, {}};
  }

 private:
  TestWorld w_;
  platform::AssetStore* store_ = nullptr;
  std::vector<StoryData> stories_;
  std::vector<Chapter> chapters_;
  std::vector<std::string> themes_;
};

// Every file with the extension `ext` under `folder`, sorted.
inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder, const std::string& ext) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The sound files (WAV or Ogg Vorbis) under `folder` of the audio root, sorted.
inline std::vector<std::filesystem::path> ClipsUnder(const std::string& folder) {
  auto out = FilesUnder(AudioRoot() / folder, ".wav");
  for (auto& f : FilesUnder(AudioRoot() / folder, ".ogg")) out.push_back(std::move(f));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qor::test
