/*
 * Lets the options slider set the master volume: a dragged value is clamped to the slider's range
 * and then applied, while the named operations pass to the base class.
 */
#pragma once
// The master-volume slider of the options screen.
#include <algorithm>

#include "system/GUI/MasterVolumeSlider.h"

namespace qor {

class ControlMasterAudio : public MasterVolumeSlider {
 public:
  void ValueOfSliderIsChanged() { ApplySlider(); }
  void MuteAudio() { Mute(); }
  void FullAudio() { Full(); }
  void UpdateMasterVolume(float value) { SetMaster(value); }

 protected:
  void Dragged(float value) override {
    sliderValue = std::clamp(value, sliderMinValue, sliderMaxValue);
    ValueOfSliderIsChanged();
  }
};

}  // namespace qor
