#pragma once
// Renders the mix into a 16-bit stereo WAV file, written atomically when closed (or when the
// sink goes away).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/AudioSink.h"

namespace qor::platform {

class WavFileAudioSink final : public AudioSink {
 public:
  explicit WavFileAudioSink(std::filesystem::path path, int sampleRate = 48000);
  ~WavFileAudioSink() override;

  bool Renders() const override { return true; }
  int SampleRate() const override { return rate_; }
  void Write(const float* interleaved, int frames) override;
  bool Close(std::string* error = nullptr) override;

  std::int64_t framesWritten() const { return static_cast<std::int64_t>(pcm_.size() / 2); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int rate_;
  std::vector<std::int16_t> pcm_;
  bool closed_ = false;
};

}  // namespace qor::platform
