/*
 * Keeps one decibel value, the bound slider and the mixer's master volume in step. Drags,
 * SetSliderValue, Mute and Full each store the value, show it on the slider and then send it to
 * the mixer through SetMaster. Update moves the fill and knob every frame from the slider itself.
 */
#include "system/GUI/MasterVolumeSlider.h"

#include <algorithm>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RectTransform.h"

namespace qor {

void MasterVolumeSlider::Start() {
  sliderMinValue = kMinDb;
  sliderMaxValue = kMaxDb;
  sliderValue = kStartDb;
  if (slider) {
    slider->minValue = sliderMinValue;
    slider->maxValue = sliderMaxValue;
    slider->value = sliderValue;
    // Subscribed after the value is set, so setting up cannot arrive as a drag; SetMaster below
    // therefore sends the start volume itself.
    subscriptions().Add(slider->onValueChanged.Subscribe(
        [this](const void*, const platform::ValueEventArgs& e) { Dragged(e.value); }));
  }
  SetMaster(kStartDb);
}

void MasterVolumeSlider::OnClick(platform::Button* button, void (MasterVolumeSlider::*handler)()) {
  if (!button) return;
  subscriptions().Add(
      button->onClick.Subscribe([this, handler](const void*, const platform::ClickEventArgs&) { (this->*handler)(); }));
}

void MasterVolumeSlider::Update() {
  if (!slider) return;
  const float t = slider->Normalized();
  if (auto* rt = fill ? fill->GetComponent<platform::RectTransform>() : nullptr) rt->anchorMax.x = t;
  if (auto* rt = knob ? knob->GetComponent<platform::RectTransform>() : nullptr) rt->anchorMin.x = rt->anchorMax.x = t;
}

void MasterVolumeSlider::ShowValue() {
  if (slider) slider->SetValue(sliderValue);
}

// For example, -40 is clamped to -30, shown at the slider's bottom, and reaches the mixer as -80.
void MasterVolumeSlider::SetSliderValue(float value) {
  sliderValue = std::clamp(value, sliderMinValue, sliderMaxValue);
  ShowValue();
  ApplySlider();
}

void MasterVolumeSlider::ApplySlider() { SetMaster(sliderValue <= sliderMinValue ? kSilentDb : sliderValue); }

void MasterVolumeSlider::Mute() {
  sliderValue = sliderMinValue;
  ShowValue();
  SetMaster(kSilentDb);
}

// Goes straight to SetMaster, as the maximum needs no mute check.
void MasterVolumeSlider::Full() {
  sliderValue = sliderMaxValue;
  ShowValue();
  SetMaster(sliderMaxValue);
}

void MasterVolumeSlider::SetMaster(float db) {
  platform::AudioDevice::For(world()).mixer().SetFloat(platform::AudioMixer::kMasterVolume, db);
}

}  // namespace qor
