#pragma once
// The playmode lock: a full-screen layer that takes every touch while a pupil walks with the
// phone in a pocket, opened again by sliding its slider to the end. The lock button locks at
// once; 15 s without a touch in playmode lock by themselves, unless the pupil paused by hand,
// a story choice or a quiz runs. A quiz unlocks, and so does the chapter's end. The lock
// icon shows while a chapter's media plays. The layer, icon and slider fade in a quarter of
// a second.
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class Button;
class FadeGroup;
class Slider;
}  // namespace qor::platform

namespace qor {

class LockScreen : public platform::Component {
 public:
  static constexpr float AutoLockSeconds = 15.0f;
  static constexpr float CheckSeconds = 0.5f;
  static constexpr float FadeSeconds = 0.25f;

  platform::Button* _lockButton = nullptr;
  platform::Slider* _lockSlider = nullptr;
  platform::FadeGroup* _lockIcon = nullptr;
  platform::FadeGroup* _lockImage = nullptr;
  float idleSeconds = 0;
  float checkTimer = 0;

  static LockScreen* Instance();
  bool IsLocked() const;
  bool IsAvailable() const;

  void EnableLockScreen();
  void DisableLockScreen();
  void AudioStart();
  void AudioStop();

  // Binds the authored lock button, layer and slider by name.
  void Bind();

 protected:
  void Update() override;

 private:
  void Rule();
  void FadeLayerThenIcon(float layer, float icon);
  platform::Routine Fade(platform::FadeGroup* group, float target, platform::FadeGroup* then, float thenTarget);
  platform::RoutineHandle layerFade_, iconFade_;
};

// The unlock slider: at its end it unlocks; let go before it, it springs back to 0.
class Unlock : public platform::Component {
 public:
  platform::Slider* _lockSlider = nullptr;

 protected:
  void Awake() override;

 private:
  // The knob and the fill follow the value.
  void ShowValue(float value);
};

}  // namespace qor
