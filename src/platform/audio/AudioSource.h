#pragma once
// A sound source in the scene: a clip with a playback time, a volume, a loop flag and an
// output group, plus clips played once on top of it. The world's audio device moves it
// along with game time each frame and mixes it when the output renders.
//
// Playing counts only while it actually plays: a paused or stopped source does not. A clip
// that ends by itself stops the source and puts its time back to 0.
//
// No call cuts the sound on a sample. Whatever was heard and is paused, stopped, replaced or
// moved (SetTime, SetClip, a one-shot pushed out, the source destroyed) fades out in the mix
// over AudioDevice::kRampSeconds, read on from where it was heard: the device holds that
// tail, so the source itself is free at once and isPlaying and time answer as before. What
// starts anywhere but at a clip's beginning (resuming, playing after SetTime, a seek while
// playing) ramps in over the same time. The ramps do not move the time: a paused source's
// time stays where it was paused, and the tail past that point is heard again, ramping in,
// when it resumes.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"

namespace qor::platform {

class AudioDevice;
class AudioMixerGroup;

class AudioSource : public Component {
 public:
  static constexpr int kMaxOneShots = 8;

  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& clip() const { return main_.clip; }
  // Changing the clip stops the clip that played and puts the time to 0.
  void SetClip(std::shared_ptr<AudioClip> clip);

  // Playback time of the clip, in seconds.
  float time() const;
  // Clamped to the clip's length; at the length a clip that does not loop ends.
  void SetTime(float seconds);

  float volume() const { return volume_; }
  void SetVolume(float v);

  bool loop = false;
  AudioMixerGroup* outputAudioMixerGroup = nullptr;

  // Plays the clip from its current time (0 after Stop or an end).
  void Play();
  // Pauses the clip and the clips played once; keeps their times.
  void Pause();
  void UnPause();
  // Stops everything and puts the time to 0.
  void Stop();
  // Plays `clip` once to its end on top of whatever the source plays; the source's own clip
  // and time are not touched. With all slots busy, the oldest is replaced.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  const std::string& name() const;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class AudioDevice;
  struct Voice {
    std::shared_ptr<AudioClip> clip;
    double position = 0;  // sample frames into the clip
    double renderPosition = 0;
    float scale = 1;
    float envelope = 1;  // start ramp at the beginning of the next span; 1 once it is over
    bool heard = false;  // mixed in the last span and still sounding
    bool active = false;
    std::uint64_t serial = 0;
  };
  void Detach();
  // Hands a voice that was heard to the device to fade out; the voice is free at once.
  void FadeOutHeard(Voice& v, bool loopVoice);
  void FadeOutAll();
  // Ends a pause: the held voices ramp in from where they stopped.
  void Resume();
  bool AnyOneShot() const;
  void LoadIfRendered(const AudioClip& clip) const;

  Voice main_;
  std::array<Voice, kMaxOneShots> oneShots_;
  std::uint64_t oneShotSerial_ = 0;
  float volume_ = 1;
  float renderedGain_ = -1;  // gain of the last mixed sample; -1 before the first mix
  bool paused_ = false;
  AudioDevice* device_ = nullptr;
};

}  // namespace qor::platform
