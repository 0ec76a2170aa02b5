#pragma once
// The playmode volume control: a volume-down (mute) button, a full-volume button and the
// slider, bound at its start.
#include "system/GUI/MasterVolumeSlider.h"

namespace qor {

class PlaymodeVolume : public MasterVolumeSlider {
 public:
  platform::Button* volumeDown = nullptr;
  platform::Button* fullVolume = nullptr;

  // The slider moved: it keeps the value, and at -30 or below the master is muted.
  void OnSliderChanged(float value) { SetSliderValue(value); }
  void VolumeDown() { Mute(); }
  void FullVolume() { Full(); }

 protected:
  void Start() override {
    OnClick(volumeDown, &MasterVolumeSlider::Mute);
    OnClick(fullVolume, &MasterVolumeSlider::Full);
    MasterVolumeSlider::Start();
  }
};

}  // namespace qor
