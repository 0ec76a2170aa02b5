#pragma once
// The playmode volume control: a volume-down (mute) button, a full-volume button and the
// slider.
#include "system/GUI/MasterVolumeSlider.h"

namespace qor {

class PlaymodeVolume : public MasterVolumeSlider {
 public:
  // The slider moved: it keeps the value, and at -30 or below the master is muted.
  void OnSliderChanged(float value) { SetSliderValue(value); }
  void VolumeDown() { Mute(); }
  void FullVolume() { Full(); }
};

}  // namespace qor
