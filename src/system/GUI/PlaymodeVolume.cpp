/*
 * Turns the playmode volume value into a mixer level: SetSliderValue clamps and stores it, then
 * OnSliderChanged either mutes or passes it on.
 */
#include "system/GUI/PlaymodeVolume.h"

#include <algorithm>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/World.h"

namespace qor {

void PlaymodeVolume::Start() {
  sliderMinValue = kMinDb;
  sliderMaxValue = kMaxDb;
  sliderValue = kStartDb;
  SetMaster(kStartDb);
}

void PlaymodeVolume::SetSliderValue(float value) {
  sliderValue = std::clamp(value, sliderMinValue, sliderMaxValue);
  OnSliderChanged(sliderValue);
}

void PlaymodeVolume::OnSliderChanged(float value) {
  // The bottom of the range means silence: -45 is clamped to -30, lands here and is sent as -80.
  if (value <= kMinDb) {
    VolumeDown();
    return;
  }
  SetMaster(value);
}

void PlaymodeVolume::VolumeDown() {
  sliderValue = kMinDb;
  SetMaster(kSilentDb);
}

void PlaymodeVolume::FullVolume() {
  sliderValue = kMaxDb;
  SetMaster(kMaxDb);
}

void PlaymodeVolume::SetMaster(float db) {
  platform::AudioDevice::For(world()).mixer().SetFloat(platform::AudioMixer::kMasterVolume, db);
}

}  // namespace qor
