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

void AudioSource::Detach() {
  if (device_) device_->Unregister(this);
  device_ = nullptr;
}

const std::string& AudioSource::name() const { return gameObject().name(); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  main_.active = false;
  main_.position = 0;
  main_.clip = std::move(clip);
  if (main_.clip) LoadIfRendered(*main_.clip);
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
  main_.position = t * main_.clip->frequency();
}

void AudioSource::SetVolume(float v) { volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void AudioSource::Play() {
  if (!main_.clip) return;
  LoadIfRendered(*main_.clip);
  main_.active = true;
  paused_ = false;
}

void AudioSource::Pause() {
  if (isPlaying()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::Stop() {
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
  if (!slot) {
    slot = &oneShots_[0];
    for (auto& v : oneShots_)
      if (v.serial < slot->serial) slot = &v;
  }
  slot->clip = std::move(clip);
  slot->position = 0;
  slot->scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
  slot->active = true;
  slot->serial = ++oneShotSerial_;
  if (!main_.active) paused_ = false;
}

bool AudioSource::isPlaying() const { return !paused_ && (main_.active || AnyOneShot()); }

bool AudioSource::AnyOneShot() const {
  return std::ranges::any_of(oneShots_, [](const Voice& v) { return v.active; });
}

// Headless runs only need lengths; an output that renders needs the samples before mixing.
void AudioSource::LoadIfRendered(const AudioClip& clip) const {
  if (device_ && device_->Renders()) clip.Load();
}

}  // namespace qor::platform
