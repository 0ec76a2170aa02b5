#pragma once
// A master-volume slider in decibels (-30 to 10); the minimum mutes (-80 dB). The options
// screen and playmode each have one.
#include "platform/scene/Component.h"

namespace qor {

class MasterVolumeSlider : public platform::Component {
 public:
  static constexpr float kMinDb = -30, kMaxDb = 10, kStartDb = -10, kSilentDb = -80;

  float sliderMinValue = kMinDb;
  float sliderMaxValue = kMaxDb;
  float sliderValue = kStartDb;

  // The slider moved to `value` (clamped to its range).
  void SetSliderValue(float value);
  void Mute();
  void Full();

 protected:
  void Start() override;
  // Applies the slider's value: the minimum mutes.
  void ApplySlider();
  void SetMaster(float db);
};

}  // namespace qor
