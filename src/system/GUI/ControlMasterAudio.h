#pragma once
// The master-volume slider of the options screen, in decibels (-30 to 10; the minimum mutes).
#include "platform/scene/Component.h"

namespace qor {

class ControlMasterAudio : public platform::Component {
 public:
  static constexpr float kMinDb = -30, kMaxDb = 10, kStartDb = -10, kSilentDb = -80;

  float sliderMinValue = kMinDb;
  float sliderMaxValue = kMaxDb;
  float sliderValue = kStartDb;

  // The slider moved to `value` (clamped to its range).
  void SetSliderValue(float value);
  void ValueOfSliderIsChanged();
  void MuteAudio();
  void FullAudio();
  void UpdateMasterVolume(float value);

 protected:
  void Start() override;
};

}  // namespace qor
