#pragma once
// The audio output of a world: the mixer, the registered sources and the sink.
//
// Each frame the world calls Advance with the frame's game-time step: when the sink renders,
// the sources are mixed for that span (with their volumes, group and master gains) and the
// samples go to the sink; then every playing source moves on by exactly that span, so times,
// ends and loops are the same with and without rendering. Everything here runs on the main
// loop; a device sink that has its own thread takes the samples over its own lock-free ring.
// Mixing uses buffers sized up front and does not allocate. Sums above 0.9 are bent softly
// towards full scale rather than clipped.
//
// Sound is never cut on a sample: a voice a source lets go of while it is heard (a pause, a
// stop, a jump) is taken over here as a fading tail that plays on from where it was heard
// down to silence over kRampSeconds, at the gain it had; voices that start anywhere but at
// their clip's beginning ramp in over the same time. Up to kMaxTails fade at once; beyond
// that the tail nearest its end is dropped for the new one.
#include <memory>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSink.h"

namespace qor::platform {

class AudioClip;
class AudioSource;
class World;

class AudioDevice {
 public:
  static constexpr int kChannels = 2;
  static constexpr int kChunkFrames = 1024;
  static constexpr double kRampSeconds = 0.005;
  static constexpr int kMaxTails = 32;

  explicit AudioDevice(std::unique_ptr<AudioSink> sink = nullptr);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // The world's device; a headless one (null sink) is registered on first use when the host
  // set none. Sources register with the device when they are created, so hosts change the
  // output with SetSink rather than by replacing the device.
  static AudioDevice& For(World& world);

  AudioMixer& mixer() { return mixer_; }
  AudioSink& sink() { return *sink_; }
  // Replaces the sink; the old one is closed.
  void SetSink(std::unique_ptr<AudioSink> sink);
  bool Renders() const { return sink_->Renders(); }
  int SampleRate() const { return sink_->SampleRate(); }

  // Mixes `dt` seconds into the sink (when it renders) and moves the sources on.
  void Advance(float dt);
  // Mixes `frames` frames of the sources' current state into `out` (interleaved stereo)
  // without moving them (fading tails and ramps do go on); `out` holds frames * 2 floats.
  void Mix(float* out, int frames);

  void Register(AudioSource* source);
  void Unregister(AudioSource* source);
  const std::vector<AudioSource*>& sources() const { return sources_; }
  // Frames of a fade in or out at the sink's rate.
  int RampFrames() const;

 private:
  friend class AudioSource;
  struct Tail {
    std::shared_ptr<AudioClip> clip;
    double position = 0;  // clip frames
    float gain = 0;       // of the frame before the next one mixed
    float step = 0;       // gain change per frame
    int framesLeft = 0;
    bool loop = false;
    bool active = false;
  };
  // Takes over a voice heard at `gain` up to `position`, to fade it out from there.
  void FadeOut(const std::shared_ptr<AudioClip>& clip, double position, bool loop, float gain);
  void MixTails(float* out, int frames, int rate);
  // Gain a source mixes at now: its volume times its group's and the master's.
  float TargetGain(const AudioSource& s) const;
  // A mixed span reads from the sources' current positions and leaves their gains where
  // it ended, so the next span ramps on from there.
  void BeginSpan();
  void EndSpan(int frames);
  void Render(int frames);
  void MixChunk(float* out, int offset, int frames, int total);
  static void Move(AudioSource& s, double dt);

  AudioMixer mixer_;
  std::unique_ptr<AudioSink> sink_;
  std::vector<AudioSource*> sources_;
  std::vector<float> chunk_;
  std::vector<Tail> tails_;
  double pendingFrames_ = 0;
};

}  // namespace qor::platform
