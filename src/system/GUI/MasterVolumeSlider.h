#pragma once
// A master-volume slider in decibels (-30 to 10); the minimum mutes (-80 dB). The options
// screen and playmode each have one. Each starts at -10 dB; the volume is not stored.
//
// Bound to a slider of the screens (`slider`), it sets that slider's range and value at its
// start, follows the pupil's drags, and keeps the slider's fill and knob (`fill`, `knob`:
// elements whose horizontal anchors follow the value) where the value is. Without a slider
// it is driven by its operations alone.
#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class Button;
class GameObject;
class Slider;
}  // namespace qor::platform

namespace qor {

class MasterVolumeSlider : public platform::Component {
 public:
  static constexpr float kMinDb = -30, kMaxDb = 10, kStartDb = -10, kSilentDb = -80;

  float sliderMinValue = kMinDb;
  float sliderMaxValue = kMaxDb;
  float sliderValue = kStartDb;
  platform::Slider* slider = nullptr;
  platform::GameObject* fill = nullptr;
  platform::GameObject* knob = nullptr;

  // The slider moved to `value` (clamped to its range).
  void SetSliderValue(float value);
  void Mute();
  void Full();

 protected:
  void Start() override;
  void Update() override;
  // Applies the slider's value: the minimum mutes.
  void ApplySlider();
  void SetMaster(float db);
  // A drag of the bound slider; the options control and the playmode control each apply it.
  virtual void Dragged(float value) { SetSliderValue(value); }
  // Puts sliderValue on the bound slider.
  void ShowValue();
  void OnClick(platform::Button* button, void (MasterVolumeSlider::*handler)());
};

}  // namespace qor
