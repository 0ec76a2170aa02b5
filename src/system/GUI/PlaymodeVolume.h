#pragma once
// The playmode volume control: a volume-down (mute) button, a full-volume button and a slider
// in decibels (-30 to 10; -30 and below mutes).
#include "platform/scene/Component.h"

namespace qor {

class PlaymodeVolume : public platform::Component {
 public:
  static constexpr float kMinDb = -30, kMaxDb = 10, kStartDb = -10, kSilentDb = -80;

  float sliderMinValue = kMinDb;
  float sliderMaxValue = kMaxDb;
  float sliderValue = kStartDb;

  // The slider moved to `value` (clamped to its range).
  void SetSliderValue(float value);
  void OnSliderChanged(float value);
  void VolumeDown();  // mute
  void FullVolume();

 protected:
  void Start() override;

 private:
  void SetMaster(float db);
};

}  // namespace qor
