/*
 * Sends mixed stereo floats to an SDL device that pulls them through a ring. Write fills the ring
 * from the mixing side and counts the frames that do not fit, while Callback drains it on SDL's
 * thread and counts the shortfall. Open starts the device last, and Close undoes both of its SDL
 * steps in reverse.
 */
#include "platform/audio/SdlAudioSink.h"

#include <SDL.h>

#include <cstring>
#include <vector>

namespace qor::platform {

SdlAudioSink::SdlAudioSink(int rate, std::size_t ringFloats) : rate_(rate), ring_(ringFloats) {}

std::unique_ptr<SdlAudioSink> SdlAudioSink::Open(int sampleRate, std::string* error) {
  if (sampleRate <= 0) sampleRate = 48000;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // About two thirds of a second of stereo in the ring (rounded up to a power of two).
  std::unique_ptr<SdlAudioSink> sink(new SdlAudioSink(sampleRate, static_cast<std::size_t>(sampleRate)));
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudioSink::Callback;
  want.userdata = sink.get();
  SDL_AudioSpec have{};
  // With no format changes allowed, SDL converts for the hardware itself, so Callback can rely on
  // stereo floats.
  sink->deviceId_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (sink->deviceId_ == 0) {
    if (error) *error = SDL_GetError();
    // The sink's destructor does nothing while deviceId_ is 0, so the subsystem is released here.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // At 48000 Hz this is 2400 frames, or 4800 zero floats, queued before the unpause so the first
  // callbacks find data.
  std::vector<float> cushion(static_cast<std::size_t>(sampleRate / 20) * 2, 0.0f);
  sink->ring_.Write(cushion.data(), cushion.size());
  SDL_PauseAudioDevice(sink->deviceId_, 0);
  return sink;
}

SdlAudioSink::~SdlAudioSink() { Close(); }

void SdlAudioSink::Write(const float* interleaved, int frames) {
  if (deviceId_ == 0 || frames <= 0) return;
  const std::size_t n = static_cast<std::size_t>(frames) * 2;
  const std::size_t written = ring_.Write(interleaved, n);
  dropped_ += static_cast<std::int64_t>((n - written) / 2);
}

bool SdlAudioSink::Close(std::string*) {
  if (deviceId_ == 0) return true;
  // Closing waits out a running callback, so the ring is no longer read when the members are
  // destroyed.
  SDL_CloseAudioDevice(deviceId_);
  deviceId_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return true;
}

std::int64_t SdlAudioSink::underrunFrames() const { return underrun_.load(std::memory_order_relaxed); }

void SdlAudioSink::Callback(void* userdata, std::uint8_t* stream, int len) {
  auto* self = static_cast<SdlAudioSink*>(userdata);
  auto* out = reinterpret_cast<float*>(stream);
  const std::size_t want = static_cast<std::size_t>(len) / sizeof(float);
  const std::size_t got = self->ring_.Read(out, want);
  if (got < want) {
    std::memset(out + got, 0, (want - got) * sizeof(float));
    self->underrun_.fetch_add(static_cast<std::int64_t>((want - got) / 2), std::memory_order_relaxed);
  }
}

}  // namespace qor::platform
