#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioSource.h"
#include "platform/audio/NullAudioSink.h"
#include "platform/core/World.h"

namespace qor::platform {

namespace {

constexpr double kEnded = -1;

// Adds one voice into `out` (interleaved stereo), linearly interpolated from the clip's
// rate to the output rate, with the gain ramping by `dg` per frame from `g0`. `pos` is the
// voice's read position in clip frames; it becomes kEnded when a clip that does not loop
// runs out.
template <int C>
void RenderVoice(float* out, int frames, const float* data, std::int64_t clipFrames, int clipChannels,
                 double& pos, double step, bool loop, float g0, float dg) {
  const double end = static_cast<double>(clipFrames);
  // Up to here both neighbours of a read are inside the clip, with a frame to spare for
  // rounding: the run below needs no bounds checks.
  const double safeEnd = end - 2;
  int i = 0;
  while (i < frames) {
    if (pos >= end) {
      if (!loop || clipFrames <= 0) {
        pos = kEnded;
        return;
      }
      pos = std::fmod(pos, end);
    }
    if (pos < safeEnd) {
      const int run = static_cast<int>(std::min<double>(frames - i, std::ceil((safeEnd - pos) / step)));
      float* o = out + 2 * i;
      float g = g0 + dg * static_cast<float>(i + 1);
      // 32.32 fixed point inside the run.
      constexpr double kOne = 4294967296.0;
      auto fixed = static_cast<std::uint64_t>(pos * kOne);
      const auto fixedStep = static_cast<std::uint64_t>(step * kOne);
      for (int k = 0; k < run; ++k) {
        const auto idx = static_cast<std::int64_t>(fixed >> 32);
        const float frac = static_cast<float>(static_cast<std::uint32_t>(fixed)) * (1.0f / 4294967296.0f);
        const float* a = data + idx * clipChannels;
        const float* b = a + clipChannels;
        const float l = a[0] + (b[0] - a[0]) * frac;
        const float r = C == 1 ? l : a[1] + (b[1] - a[1]) * frac;
        o[2 * k] += l * g;
        o[2 * k + 1] += r * g;
        g += dg;
        fixed += fixedStep;
      }
      pos = static_cast<double>(fixed) / kOne;
      i += run;
      continue;
    }
    // Near the end: the next frame may wrap to the start or not exist.
    const auto idx = static_cast<std::int64_t>(pos);
    const float frac = static_cast<float>(pos - static_cast<double>(idx));
    std::int64_t nxt = idx + 1;
    if (nxt >= clipFrames) nxt = loop ? 0 : idx;
    const float* a = data + idx * clipChannels;
    const float* b = data + nxt * clipChannels;
    const float g = g0 + dg * static_cast<float>(i + 1);
    const float l = a[0] + (b[0] - a[0]) * frac;
    const float r = C == 1 ? l : a[1] + (b[1] - a[1]) * frac;
    out[2 * i] += l * g;
    out[2 * i + 1] += r * g;
    pos += step;
    ++i;
  }
}

void RenderAny(float* out, int frames, const AudioClip& clip, double& pos, double step, bool loop, float g0,
               float dg) {
  const auto& data = clip.Data();
  const std::int64_t n = clip.samples();
  const int ch = clip.channels();
  if (pos < 0 || n <= 0 || data.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(ch)) return;
  if (ch == 1)
    RenderVoice<1>(out, frames, data.data(), n, ch, pos, step, loop, g0, dg);
  else
    RenderVoice<2>(out, frames, data.data(), n, ch, pos, step, loop, g0, dg);
}

// Gains of one voice across a span: the source's volume ramp (`from`, then `dg` per frame)
// times the voice's start ramp (`envelope` at the span's start, rising by `rise` per frame
// up to 1), times the voice's own `scale`.
struct VoiceGain {
  float from, dg, scale, envelope, rise;
  float At(int spanFrame) const {
    const float e = std::min(1.0f, envelope + rise * static_cast<float>(spanFrame + 1));
    return (from + dg * static_cast<float>(spanFrame + 1)) * e * scale;
  }
  // Span frames still inside the start ramp.
  int RampFrames() const {
    if (envelope >= 1) return 0;
    return std::max(0, static_cast<int>(std::ceil((1 - envelope) / rise)) - 1);
  }
};

// Mixes frames [offset, offset + frames) of a span of one voice. Inside the start ramp the
// gain runs linearly between its exact values at the ends of that part, so it meets the rest
// of the span without a step.
void MixVoice(float* out, int offset, int frames, const AudioClip& clip, double& pos, double step, bool loop,
              const VoiceGain& g) {
  const int ramped = std::clamp(g.RampFrames() - offset, 0, frames);
  if (ramped > 0) {
    const float first = g.At(offset);
    const float last = g.At(offset + ramped - 1);
    const float d = ramped > 1 ? (last - first) / static_cast<float>(ramped - 1) : 0.0f;
    RenderAny(out, ramped, clip, pos, step, loop, first - d, d);
  }
  if (ramped < frames) {
    const int from = offset + ramped;
    RenderAny(out + 2 * ramped, frames - ramped, clip, pos, step, loop,
              (g.from + g.dg * static_cast<float>(from)) * g.scale, g.dg * g.scale);
  }
}

// Above the knee the sum bends smoothly towards full scale instead of clipping flat.
void SoftLimit(float* out, std::size_t count) {
  constexpr float kKnee = 0.9f;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = out[i];
    const float a = std::abs(x);
    if (a <= kKnee) continue;
    const float y = kKnee + (1 - kKnee) * std::tanh((a - kKnee) / (1 - kKnee));
    out[i] = x < 0 ? -y : y;
  }
}

}  // namespace

AudioDevice::AudioDevice(std::unique_ptr<AudioSink> sink)
    : sink_(sink ? std::move(sink) : std::make_unique<NullAudioSink>()),
      chunk_(static_cast<std::size_t>(kChunkFrames) * kChannels, 0.0f),
      tails_(kMaxTails) {}

AudioDevice::~AudioDevice() {
  for (auto* s : sources_) s->device_ = nullptr;
  sink_->Close();
}

AudioDevice& AudioDevice::For(World& world) {
  if (auto* d = world.services().Find<AudioDevice>()) return *d;
  return world.services().Emplace<AudioDevice>();
}

void AudioDevice::SetSink(std::unique_ptr<AudioSink> sink) {
  sink_->Close();
  sink_ = sink ? std::move(sink) : std::make_unique<NullAudioSink>();
  pendingFrames_ = 0;
  for (auto& t : tails_) t = Tail{};
  if (!sink_->Renders()) return;
  for (auto* s : sources_) {
    if (s->main_.clip) s->main_.clip->Load();
    for (auto& v : s->oneShots_)
      if (v.active && v.clip) v.clip->Load();
  }
}

void AudioDevice::Register(AudioSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioDevice::Unregister(AudioSource* source) { std::erase(sources_, source); }

int AudioDevice::RampFrames() const {
  return std::max(1, static_cast<int>(std::lround(kRampSeconds * sink_->SampleRate())));
}

void AudioDevice::FadeOut(const std::shared_ptr<AudioClip>& clip, double position, bool loop, float gain) {
  if (!clip || !(gain > 0) || position < 0 || !sink_->Renders()) return;
  Tail* slot = &tails_[0];
  for (auto& t : tails_) {
    if (!t.active) {
      slot = &t;
      break;
    }
    if (t.framesLeft < slot->framesLeft) slot = &t;
  }
  const int frames = RampFrames();
  *slot = Tail{clip, position, gain, -gain / static_cast<float>(frames), frames, loop, true};
}

void AudioDevice::MixTails(float* out, int frames, int rate) {
  for (auto& t : tails_) {
    if (!t.active) continue;
    const int n = std::min(frames, t.framesLeft);
    RenderAny(out, n, *t.clip, t.position, static_cast<double>(t.clip->frequency()) / rate, t.loop, t.gain, t.step);
    t.gain += t.step * static_cast<float>(n);
    t.framesLeft -= n;
    if (t.framesLeft <= 0 || t.position < 0) t.active = false;
  }
}

void AudioDevice::Advance(float dt) {
  if (!(dt > 0)) return;
  if (sink_->Renders()) {
    pendingFrames_ += static_cast<double>(dt) * sink_->SampleRate();
    const auto frames = static_cast<int>(std::floor(pendingFrames_));
    pendingFrames_ -= frames;
    Render(frames);
  }
  for (auto* s : sources_) Move(*s, dt);
}

void AudioDevice::Move(AudioSource& s, double dt) {
  if (s.paused_) return;
  auto& m = s.main_;
  if (m.active) {
    if (!m.clip || m.clip->frequency() <= 0) {
      m.active = false;
    } else {
      m.position += dt * m.clip->frequency();
      const auto end = static_cast<double>(m.clip->samples());
      if (m.position >= end) {
        if (s.loop && end > 0) {
          m.position = std::fmod(m.position, end);
        } else {
          m.active = false;
          m.position = 0;
        }
      }
    }
  }
  for (auto& v : s.oneShots_) {
    if (!v.active) continue;
    v.position += dt * v.clip->frequency();
    if (v.position >= static_cast<double>(v.clip->samples())) {
      v.active = false;
      v.clip.reset();
    }
  }
}

float AudioDevice::TargetGain(const AudioSource& s) const {
  return s.volume_ * mixer_.GainOf(s.outputAudioMixerGroup);
}

void AudioDevice::BeginSpan() {
  for (auto* s : sources_) {
    s->main_.renderPosition = s->main_.position;
    s->main_.heard = false;
    for (auto& v : s->oneShots_) {
      v.renderPosition = v.position;
      v.heard = false;
    }
  }
}

void AudioDevice::EndSpan(int frames) {
  const float rise = static_cast<float>(frames) / static_cast<float>(RampFrames());
  for (auto* s : sources_) {
    s->renderedGain_ = TargetGain(*s);
    if (s->paused_) continue;
    s->main_.envelope = std::min(1.0f, s->main_.envelope + rise);
    for (auto& v : s->oneShots_) v.envelope = std::min(1.0f, v.envelope + rise);
  }
  // Clips of finished tails are let go here, after the mix.
  for (auto& t : tails_)
    if (!t.active && t.clip) t.clip.reset();
}

void AudioDevice::Render(int frames) {
  if (frames <= 0) return;  // an empty span would forget what was heard
  BeginSpan();
  for (int offset = 0; offset < frames; offset += kChunkFrames) {
    const int n = std::min(kChunkFrames, frames - offset);
    MixChunk(chunk_.data(), offset, n, frames);
    sink_->Write(chunk_.data(), n);
  }
  EndSpan(frames);
}

void AudioDevice::Mix(float* out, int frames) {
  if (frames <= 0) return;
  BeginSpan();
  for (int offset = 0; offset < frames; offset += kChunkFrames) {
    const int n = std::min(kChunkFrames, frames - offset);
    MixChunk(out + static_cast<std::ptrdiff_t>(offset) * kChannels, offset, n, frames);
  }
  EndSpan(frames);
}

void AudioDevice::MixChunk(float* out, int offset, int frames, int total) {
  std::memset(out, 0, static_cast<std::size_t>(frames) * kChannels * sizeof(float));
  const int rate = sink_->SampleRate();
  const float rise = 1.0f / static_cast<float>(RampFrames());
  MixTails(out, frames, rate);
  for (auto* s : sources_) {
    if (s->paused_) continue;
    // The gain ramps across the whole span from the last mixed value, so volume steps made
    // once a frame (fades) do not click.
    const float target = TargetGain(*s);
    const float from = s->renderedGain_ < 0 ? target : s->renderedGain_;
    const float dg = (target - from) / static_cast<float>(total);
    if (target == 0 && from == 0) continue;
    auto mix = [&](AudioSource::Voice& v, bool loopVoice) {
      const double step = static_cast<double>(v.clip->frequency()) / rate;
      MixVoice(out, offset, frames, *v.clip, v.renderPosition, step, loopVoice,
               VoiceGain{from, dg, v.scale, v.envelope, rise});
      v.heard = v.renderPosition >= 0;
    };
    if (s->main_.active && s->main_.clip) mix(s->main_, s->loop);
    for (auto& v : s->oneShots_)
      if (v.active) mix(v, false);
  }
  SoftLimit(out, static_cast<std::size_t>(frames) * kChannels);
}

}  // namespace qor::platform
