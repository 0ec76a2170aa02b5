#pragma once
// The gameplay stopwatch: counts physics steps while neither paused nor stopped and follows
// the pause-state broadcast of the event system.
#include "platform/scene/Component.h"
#include "system/EventSystem/PauseState.h"

namespace qor {

class EventController;

class TimerController : public platform::Component {
 public:
  float time = 0;
  bool paused = false;
  bool stopped = false;
  EventController* controller = nullptr;  // kept for the debug panel; not used

  void Setup();
  void Play();
  void Pause();
  void Resume();
  void Stop();
  // Adds `value` to the time.
  void SetTime(float value);
  float GetTime() const { return time; }

 protected:
  void Awake() override;
  void FixedUpdate() override;

 private:
  void PauseStateListener(const EventSignalStateEventArgs& e);
};

}  // namespace qor
