#pragma once
// Tiny clips for the audio tests: constant levels (easy to check in a mix) and sound files
// written with libsndfile.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSink.h"

namespace qor::test {

// `seconds` of a constant `level` on every channel.
inline std::shared_ptr<platform::AudioClip> LevelClip(const std::string& name, double seconds, int rate = 8000,
                                                      int channels = 1, float level = 0.5f) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  return platform::AudioClip::FromSamples(name, rate, channels,
                                          std::vector<float>(frames * static_cast<std::size_t>(channels), level));
}

// `seconds` of a sine of `hz` at `amplitude`, starting at phase 0, on one channel.
inline std::shared_ptr<platform::AudioClip> SineClip(const std::string& name, double seconds, int rate, double hz,
                                                     float amplitude) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  std::vector<float> data(frames);
  for (std::size_t i = 0; i < frames; ++i)
    data[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return platform::AudioClip::FromSamples(name, rate, 1, std::move(data));
}

// Writes a sine of `hz` at amplitude 0.5; `format` is a libsndfile major|minor format.
inline bool WriteToneFile(const std::filesystem::path& path, int rate, int channels, double seconds, int format,
                          double hz = 440) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const auto frames = static_cast<sf_count_t>(std::llround(seconds * rate));
  std::vector<float> buf(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[static_cast<std::size_t>(i * channels + c)] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  const sf_count_t written = sf_writef_float(f, buf.data(), frames);
  sf_close(f);
  return written == frames;
}

// A FLAC file of nothing but its stream header (42 bytes), which claims `frames` frames of
// 16-bit samples; libsndfile takes the length from the header whatever the file is called.
inline bool WriteFlacHeaderOnly(const std::filesystem::path& path, int rate, int channels, std::uint64_t frames) {
  // STREAMINFO: block sizes (16 + 16 bits), frame sizes (24 + 24), then rate (20 bits),
  // channels - 1 (3), bits per sample - 1 (5), total frames (36), and an MD5 sum (128).
  const std::uint64_t packed = (static_cast<std::uint64_t>(rate) << 44) |
                               (static_cast<std::uint64_t>(channels - 1) << 41) | (std::uint64_t{15} << 36) |
                               (frames & ((std::uint64_t{1} << 36) - 1));
  std::string bytes = "fLaC";
  bytes += std::string("\x80\x00\x00\x22", 4);  // the last metadata block: STREAMINFO, 34 bytes
  bytes += std::string("\x10\x00\x10\x00", 4);  // 4096-frame blocks
  bytes += std::string(6, '\0');
  for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((packed >> shift) & 0xff);
  bytes += std::string(16, '\0');
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out) && bytes.size() == 42;
}

// A rendering sink that keeps what it is given, in a buffer sized up front.
class CaptureSink final : public platform::AudioSink {
 public:
  explicit CaptureSink(int rate = 48000, std::size_t maxFrames = 48000 * 4) : rate_(rate) {
    samples.reserve(maxFrames * 2);
  }
  bool Renders() const override { return true; }
  int SampleRate() const override { return rate_; }
  void Write(const float* interleaved, int frames) override {
    const std::size_t n = static_cast<std::size_t>(frames) * 2;
    if (samples.size() + n > samples.capacity()) return;  // never grows
    samples.insert(samples.end(), interleaved, interleaved + n);
  }
  std::size_t frames() const { return samples.size() / 2; }
  std::vector<float> samples;

 private:
  int rate_;
};

}  // namespace qor::test
