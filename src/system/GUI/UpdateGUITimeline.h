#pragma once
// The playmode time bar: the seconds played of the focused chapter, shown as a bar that fills
// and as the time played and the time left (mm:ss). Its clock runs on game time while a
// chapter plays, stops for pauses and the story-choice question, goes back with a rewind and
// starts each chapter at the chapter's last starting point. While the app lacks focus the
// clock runs on and the display waits. Story playback reads its time for the starting
// points it stores.
#include <string>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class GameObject;
class Slider;
class Text;
}  // namespace qor::platform

namespace qor {

class UpdateGUITimeline : public platform::Component {
 public:
  platform::Text* currentTime = nullptr;
  platform::Text* remainingTime = nullptr;
  platform::GameObject* fill = nullptr;  // the bar's fill, stretched to the slider's share
  bool update = false;
  platform::Slider* timeSlider = nullptr;
  float time = 0;
  float length = 0;

  static UpdateGUITimeline* Instance();
  // mm:ss of whole seconds; negative values show as 00:00.
  static std::string Format(float seconds);

  void Play();
  void Pause() { update = false; }
  void Resume() { update = true; }
  // Back to the focused chapter's last starting point, stopped, listeners removed.
  void Reset();
  // The seconds played; 0 without a time bar.
  static float GetCurrentTime();
  // Shows `value` without moving the clock.
  void SetCurrentTime(float value);
  // The chapter has ended: the bar full, nothing left.
  static void SetExitTime();

 protected:
  void Update() override;

 private:
  void Show(float played, float remaining, float sliderValue);
  platform::Subscription pauseListener_, rewindListener_;
};

}  // namespace qor
