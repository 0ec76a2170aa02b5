/*
 * Keeps the play state of one source: a main clip and a fixed set of one-shot voices that share
 * one pause flag. Calls here only change that state; the device mixes the voices and moves their
 * positions on. Before a heard voice is paused, stopped, moved or replaced, it is handed to the
 * device to fade out, so the handover has to come before its clip or active flag is cleared.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioDevice.h"
#include "platform/scene/GameObject.h"

namespace qor::platform {

AudioSource::~AudioSource() { Detach(); }

void AudioSource::Awake() {
  device_ = &AudioDevice::For(world());
  device_->Register(this);
}

void AudioSource::OnDestroy() { Detach(); }

// Runs from both OnDestroy and the destructor; the second call finds no device and returns. The
// fade comes first because it needs the device pointer.
void AudioSource::Detach() {
  if (!device_) return;
  FadeOutAll();
  device_->Unregister(this);
  device_ = nullptr;
}

void AudioSource::FadeOutHeard(Voice& v, bool loopVoice) {
  if (!v.active || !v.heard || !device_ || !v.clip) return;
  // Cleared so that a voice is handed over once per mix: Pause followed by Stop leaves one tail,
  // not two.
  v.heard = false;
  device_->FadeOut(v.clip, v.renderPosition, loopVoice, std::max(renderedGain_, 0.0f) * v.envelope * v.scale);
}

void AudioSource::FadeOutAll() {
  FadeOutHeard(main_, loop);
  for (auto& v : oneShots_) FadeOutHeard(v, false);
}

void AudioSource::Resume() {
  if (!paused_) return;
  paused_ = false;
  // A voice paused partway ramps in from silence; one still at position 0 keeps its start as
  // authored.
  if (main_.active && main_.position > 0) main_.envelope = 0;
  for (auto& v : oneShots_)
    if (v.active && v.position > 0) v.envelope = 0;
}

const std::string& AudioSource::name() const { return gameObject().name(); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  FadeOutHeard(main_, loop);
  main_.active = false;
  main_.position = 0;
  main_.clip = std::move(clip);
  if (main_.clip) LoadIfRendered(*main_.clip);
  // The pause stays while a one-shot is active, as that voice still waits to be resumed.
  if (!AnyOneShot()) paused_ = false;
}

float AudioSource::time() const {
  if (!main_.clip || main_.clip->frequency() <= 0) return 0;
  return static_cast<float>(main_.position / main_.clip->frequency());
}

void AudioSource::SetTime(float seconds) {
  if (!main_.clip) return;
  const double length = main_.clip->length();
  const double t = std::isfinite(seconds) ? std::clamp(static_cast<double>(seconds), 0.0, length) : 0.0;
  // Moving the position before the fade is harmless, since the fade reads renderPosition, where
  // the last mix ended.
  main_.position = t * main_.clip->frequency();
  if (!main_.active) return;
  // A jump while playing: what was heard fades out while the new place ramps in.
  FadeOutHeard(main_, loop);
  main_.envelope = main_.position > 0 ? 0 : 1;
}

void AudioSource::SetVolume(float v) { volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void AudioSource::Play() {
  if (!main_.clip) return;
  LoadIfRendered(*main_.clip);
  // A clip's beginning starts as authored; any other place ramps in.
  if (!main_.active) main_.envelope = main_.position > 0 ? 0 : 1;
  // Playing a clip that is already active does not restart it; it goes on from its position.
  main_.active = true;
  Resume();
}

void AudioSource::Pause() {
  if (!isPlaying()) return;
  FadeOutAll();
  paused_ = true;
}

void AudioSource::UnPause() { Resume(); }

void AudioSource::Stop() {
  FadeOutAll();
  main_.active = false;
  main_.position = 0;
  for (auto& v : oneShots_) {
    v.active = false;
    v.clip.reset();
  }
  paused_ = false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!clip) return;
  LoadIfRendered(*clip);
  Voice* slot = nullptr;
  for (auto& v : oneShots_)
    if (!v.active) {
      slot = &v;
      break;
    }
  // With no free voice, the one started longest ago, having the lowest serial, gives way.
  if (!slot) {
    slot = &oneShots_[0];
    for (auto& v : oneShots_)
      if (v.serial < slot->serial) slot = &v;
  }
  FadeOutHeard(*slot, false);
  if (!main_.active) Resume();  // before the new voice, which starts as authored
  slot->clip = std::move(clip);
  slot->position = 0;
  slot->scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
  slot->envelope = 1;
  slot->heard = false;
  slot->active = true;
  slot->serial = ++oneShotSerial_;
}

bool AudioSource::isPlaying() const { return !paused_ && (main_.active || AnyOneShot()); }

bool AudioSource::AnyOneShot() const {
  return std::any_of(oneShots_.begin(), oneShots_.end(), [](const Voice& v) { return v.active; });
}

// Headless runs only need lengths; an output that renders needs the samples before mixing.
void AudioSource::LoadIfRendered(const AudioClip& clip) const {
  if (device_ && device_->Renders()) clip.Load();
}

}  // namespace qor::platform
