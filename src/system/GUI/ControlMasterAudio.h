#pragma once
// The master-volume slider of the options screen.
#include "system/GUI/MasterVolumeSlider.h"

namespace qor {

class ControlMasterAudio : public MasterVolumeSlider {
 public:
  void ValueOfSliderIsChanged() { ApplySlider(); }
  void MuteAudio() { Mute(); }
  void FullAudio() { Full(); }
  void UpdateMasterVolume(float value) { SetMaster(value); }
};

}  // namespace qor
