#include "system/GUI/MasterVolumeSlider.h"

#include <algorithm>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/World.h"

namespace qor {

void MasterVolumeSlider::Start() {
  sliderMinValue = kMinDb;
  sliderMaxValue = kMaxDb;
  sliderValue = kStartDb;
  SetMaster(kStartDb);
}

void MasterVolumeSlider::SetSliderValue(float value) {
  sliderValue = std::clamp(value, sliderMinValue, sliderMaxValue);
  ApplySlider();
}

void MasterVolumeSlider::ApplySlider() { SetMaster(sliderValue <= sliderMinValue ? kSilentDb : sliderValue); }

void MasterVolumeSlider::Mute() {
  sliderValue = sliderMinValue;
  SetMaster(kSilentDb);
}

void MasterVolumeSlider::Full() {
  sliderValue = sliderMaxValue;
  SetMaster(sliderMaxValue);
}

void MasterVolumeSlider::SetMaster(float db) {
  platform::AudioDevice::For(world()).mixer().SetFloat(platform::AudioMixer::kMasterVolume, db);
}

}  // namespace qor
