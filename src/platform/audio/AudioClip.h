#pragma once
// A sound clip: name, sample rate, channel count and length are known as soon as the clip is
// opened; the samples are decoded on first use (a headless run that only needs lengths never
// decodes). Decoded samples are interleaved 32-bit floats at the clip's own rate and channel
// count, nothing more.
//
// The header decides how much is decoded, so a file is refused at opening when its header
// claims more than a clip may hold: longer than kMaxSeconds, or more than kMaxSamples samples
// over all channels (ten minutes at 48 kHz in stereo, about 230 MB decoded): room to spare
// over the longest narration or music loop (under a minute in the demo content).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor::platform {

class AudioClip {
 public:
  static constexpr double kMaxSeconds = 10 * 60;
  static constexpr std::int64_t kMaxSamples = std::int64_t{10} * 60 * 48000 * 2;

  // Opens a WAV or Ogg Vorbis file (anything libsndfile reads) and reads its header only.
  // Returns nullptr and fills `error` (when given) on failure: not a regular file, not a
  // sound file, or longer than a clip may be.
  static std::shared_ptr<AudioClip> FromFile(const std::filesystem::path& path,
                                             std::string* error = nullptr);
  // A clip made from interleaved samples in memory (tests, generated sounds).
  static std::shared_ptr<AudioClip> FromSamples(std::string name, int rate, int channels,
                                                std::vector<float> interleaved);

  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;
  ~AudioClip();

  const std::string& name() const { return name_; }
  int frequency() const { return rate_; }   // sample rate in Hz
  int channels() const { return channels_; }
  std::int64_t samples() const { return frames_; }  // sample frames per channel
  double length() const { return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0.0; }
  const std::filesystem::path& path() const { return path_; }

  // Decodes the samples if not done yet; false when decoding failed or the memory for the
  // samples could not be had (the clip then plays as silence). Safe to call from any thread;
  // call it before mixing starts.
  bool Load() const;
  bool IsLoaded() const;
  // Interleaved samples, frames() * channels() floats; empty until Load() succeeded.
  const std::vector<float>& Data() const { return data_; }
  // Bytes held by decoded samples.
  std::size_t DecodedBytes() const { return data_.size() * sizeof(float); }
  // Drops the decoded samples (they are decoded again on next Load()).
  void Unload();

 private:
  AudioClip() = default;

  std::string name_;
  std::filesystem::path path_;
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  mutable std::mutex loadMutex_;
  mutable std::vector<float> data_;
  mutable bool loaded_ = false;
  mutable bool failed_ = false;
};

}  // namespace qor::platform
