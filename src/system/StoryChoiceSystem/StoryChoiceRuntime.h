#pragma once
// The countdown of a story choice, made when the pupil opens the answer cards. It runs down
// the configured choice time, shows the time left on the choice screen's timer (a bar that
// empties, and the whole seconds left), and when it runs out it takes answer A and lets the
// interface return to playmode. An answer given in time ends it through EndChoice.
//
// While a countdown exists the automatic pause does not pause the story and the lock screen
// stays open; `Running()` is what they ask.
#include "platform/scene/Component.h"

namespace qor::platform {
class GameObject;
class Text;
}

namespace qor {

class StoryChoiceRuntime : public platform::Component {
 public:
  static constexpr const char* kTimerName = "StoryChoice_Timer";  // the bar's fill
  static constexpr const char* kCountdownTextName = "StoryChoice_Countdown";

  platform::GameObject* timeCircle = nullptr;  // the timer fill; none where no screens are shown
  platform::Text* countdownText = nullptr;
  float configuredDuration = 0;  // s
  float countdownDuration = 0;   // s left
  bool runCountdown = false;
  bool noChoiceExit = false;  // the countdown ran out

  // The countdown under the event controller that is not being removed, or nullptr.
  static StoryChoiceRuntime* Running();

  // Share of the countdown left, 1 at the start and 0 when it has run out (also for a
  // configured time of 0 or less, which runs out at once).
  float Fill() const;
  // Records the seconds left for the research data, stops the countdown, empties the timer.
  void Reset();
  // Reset, then removes the countdown.
  void EndChoice();

 protected:
  void Start() override;
  void Update() override;

 private:
  void Show();
  void Expire();
};

}  // namespace qor
