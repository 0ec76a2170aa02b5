#include "platform/audio/WavFileAudioSink.h"

#include <algorithm>
#include <cmath>

#include "platform/services/Files.h"

namespace qor::platform {

namespace {
void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
}  // namespace

WavFileAudioSink::WavFileAudioSink(std::filesystem::path path, int sampleRate)
    : path_(std::move(path)), rate_(sampleRate > 0 ? sampleRate : 48000) {
  pcm_.reserve(static_cast<std::size_t>(rate_) * 2 * 60);
}

WavFileAudioSink::~WavFileAudioSink() { Close(); }

void WavFileAudioSink::Write(const float* interleaved, int frames) {
  if (closed_ || frames <= 0) return;
  const std::size_t n = static_cast<std::size_t>(frames) * 2;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::clamp(interleaved[i], -1.0f, 1.0f);
    pcm_.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
  }
}

bool WavFileAudioSink::Close(std::string* error) {
  if (closed_) return true;
  closed_ = true;
  const std::uint64_t dataBytes = pcm_.size() * sizeof(std::int16_t);
  if (dataBytes > 0xffffffffull - 36) {
    if (error) *error = "too much audio for one WAV file";
    return false;
  }
  std::string bytes;
  bytes.reserve(44 + dataBytes);
  bytes += "RIFF";
  PutU32(bytes, static_cast<std::uint32_t>(36 + dataBytes));
  bytes += "WAVEfmt ";
  PutU32(bytes, 16);
  PutU16(bytes, 1);  // PCM
  PutU16(bytes, 2);
  PutU32(bytes, static_cast<std::uint32_t>(rate_));
  PutU32(bytes, static_cast<std::uint32_t>(rate_) * 4);
  PutU16(bytes, 4);
  PutU16(bytes, 16);
  bytes += "data";
  PutU32(bytes, static_cast<std::uint32_t>(dataBytes));
  for (std::int16_t s : pcm_) PutU16(bytes, static_cast<std::uint16_t>(s));
  std::vector<std::int16_t>().swap(pcm_);
  return Files::WriteAtomic(path_, bytes, error);
}

}  // namespace qor::platform
