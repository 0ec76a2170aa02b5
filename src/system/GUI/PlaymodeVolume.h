#pragma once
// The playmode volume control: a volume-down (mute) button, a full-volume button and the
// slider.
#include "system/GUI/MasterVolumeSlider.h"

namespace qor {

class PlaymodeVolume : public MasterVolumeSlider {
 public:
  void OnSliderChanged(float value) {
    if (value <= kMinDb) Mute();
    else SetMaster(value);
  }
  void VolumeDown() { Mute(); }
  void FullVolume() { Full(); }
};

}  // namespace qor
