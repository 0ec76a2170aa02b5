#pragma once
// Output to the sound card through SDL2. The main loop mixes each frame's samples and hands
// them over a lock-free ring; SDL's device thread only copies from the ring (silence when it
// runs dry). About 50 ms of silence is queued at the start as the latency cushion.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioRingBuffer.h"
#include "platform/audio/AudioSink.h"

namespace qor::platform {

class SdlAudioSink final : public AudioSink {
 public:
  // Opens the default output device (or the SDL driver named by SDL_AUDIODRIVER);
  // nullptr with `error` when there is none.
  static std::unique_ptr<SdlAudioSink> Open(int sampleRate = 48000, std::string* error = nullptr);
  ~SdlAudioSink() override;

  bool Renders() const override { return true; }
  int SampleRate() const override { return rate_; }
  void Write(const float* interleaved, int frames) override;
  bool Close(std::string* error = nullptr) override;

  // Frames dropped because the device fell behind by more than the ring holds.
  std::int64_t droppedFrames() const { return dropped_; }
  // Frames of silence the device played because the ring ran dry (read on the main loop).
  std::int64_t underrunFrames() const;

 private:
  SdlAudioSink(int rate, std::size_t ringFloats);
  static void Callback(void* self, std::uint8_t* stream, int len);

  int rate_;
  std::uint32_t deviceId_ = 0;
  AudioRingBuffer ring_;
  std::int64_t dropped_ = 0;
  std::atomic<std::int64_t> underrun_{0};
};

}  // namespace qor::platform
