// Cost of the mix: one second of 48 kHz stereo output from eight playing sources, as one
// block (BM_AudioMix) and as the frame loop does it, 30 frames of 1/30 s into a sink
// (BM_AudioMixFrames). "same" uses 48 kHz stereo clips; "mixed" uses 22.05 kHz mono
// narration and 44.1 kHz stereo music, which need resampling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/World.h"

using namespace qor::platform;

namespace {

class DiscardSink final : public AudioSink {
 public:
  bool Renders() const override { return true; }
  void Write(const float* data, int frames) override {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(frames);
  }
};

std::shared_ptr<AudioClip> Tone(int rate, int channels, double seconds, double hz) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> s(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(0.2 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return AudioClip::FromSamples("tone", rate, channels, std::move(s));
}

struct Setup {
  explicit Setup(bool mixedRates) {
    device = &world.services().Emplace<AudioDevice>(std::make_unique<DiscardSink>());
    for (int i = 0; i < 8; ++i) {
      std::string name = "S";
      name += std::to_string(i);
      auto& s = world.scene().CreateObject(name).AddComponent<AudioSource>();
      const bool narration = i % 2 == 0;
      const int rate = mixedRates ? (narration ? 22050 : 44100) : 48000;
      const int channels = mixedRates && narration ? 1 : 2;
      s.SetClip(Tone(rate, channels, 3.3, 220.0 + 55.0 * i));
      s.loop = true;
      s.SetVolume(0.6f);
      s.Play();
    }
  }
  World world;
  AudioDevice* device = nullptr;
};

void BM_AudioMix(benchmark::State& state) {
  Setup setup(state.range(0) != 0);
  std::vector<float> out(48000 * 2);
  for (auto _ : state) {
    setup.device->Mix(out.data(), 48000);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(state.range(0) ? "mixed" : "same");
}
BENCHMARK(BM_AudioMix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AudioMixFrames(benchmark::State& state) {
  Setup setup(state.range(0) != 0);
  for (auto _ : state) {
    for (int f = 0; f < 30; ++f) setup.device->Advance(1.0f / 30);
  }
  state.SetLabel(state.range(0) ? "mixed" : "same");
}
BENCHMARK(BM_AudioMixFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
