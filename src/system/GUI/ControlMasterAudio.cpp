/*
 * Turns the slider's position into the mixer's master volume in decibels; the start value, slider
 * changes, mute and full volume all meet in UpdateMasterVolume.
 */
#include "system/GUI/ControlMasterAudio.h"

#include <algorithm>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/World.h"

namespace qor {

void ControlMasterAudio::Start() {
  sliderMinValue = kMinDb;
  sliderMaxValue = kMaxDb;
  sliderValue = kStartDb;
  UpdateMasterVolume(kStartDb);
}

void ControlMasterAudio::SetSliderValue(float value) {
  sliderValue = std::clamp(value, sliderMinValue, sliderMaxValue);
  ValueOfSliderIsChanged();
}

void ControlMasterAudio::ValueOfSliderIsChanged() {
  // The lowest position means silence, so kSilentDb is sent there instead of the slider's own
  // value.
  UpdateMasterVolume(sliderValue <= sliderMinValue ? kSilentDb : sliderValue);
}

void ControlMasterAudio::MuteAudio() {
  // The slider moves along, so position and volume agree.
  sliderValue = sliderMinValue;
  UpdateMasterVolume(kSilentDb);
}

void ControlMasterAudio::FullAudio() {
  sliderValue = sliderMaxValue;
  UpdateMasterVolume(sliderMaxValue);
}

void ControlMasterAudio::UpdateMasterVolume(float value) {
  platform::AudioDevice::For(world()).mixer().SetFloat(platform::AudioMixer::kMasterVolume, value);
}

}  // namespace qor
