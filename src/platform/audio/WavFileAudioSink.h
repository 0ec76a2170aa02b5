#pragma once
// Renders the mix into a 16-bit stereo WAV file, written atomically when closed (or when the
// sink goes away). The file's folder must exist: none is created. Open checks at the start
// that the file can be written there, so a long render does not end in a file that cannot be
// kept; Close reports a write that failed all the same.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSink.h"

namespace qor::platform {

class WavFileAudioSink final : public AudioSink {
 public:
  explicit WavFileAudioSink(std::filesystem::path path, int sampleRate = 48000);
  // A sink for `path` when a file can be made there; nullptr with "cannot write <path>:
  // <reason>" in `error` when not.
  static std::unique_ptr<WavFileAudioSink> Open(std::filesystem::path path, int sampleRate = 48000,
                                                std::string* error = nullptr);
  ~WavFileAudioSink() override;

  // The longest mix one file holds at `sampleRate` (a WAV file's data has a 32-bit size);
  // what comes after it is dropped and Close reports it.
  static double MaxSeconds(int sampleRate = 48000);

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
  bool overflow_ = false;  // more was written than one file holds
};

}  // namespace qor::platform
