/*
 * Keeps two independent flags, paused and stopped, and adds the fixed step to the time only while
 * both are clear. Pause-state broadcasts arrive through the subscription made in Awake and end in
 * the same methods that callers use directly.
 */
#include "system/TimerSystem/TimerController.h"

#include "platform/core/World.h"
#include "system/EventSystem/EventSystem.h"

namespace qor {

void TimerController::Awake() {
  subscriptions().Add(EventSystem::PauseStateEvent().Subscribe(
      [this](const void*, const EventSignalStateEventArgs& e) { PauseStateListener(e); }));
}

void TimerController::PauseStateListener(const EventSignalStateEventArgs& e) {
  switch (e.PauseState) {
    case PauseState::Paused: Pause(); break;
    case PauseState::Resumed: Resume(); break;
    case PauseState::Stopped: Stop(); break;
    // Premature changes neither the flags nor the time.
    case PauseState::Premature: break;
  }
}

void TimerController::Setup() {
  world().log().Info("Timer Setup");
  Stop();
}

void TimerController::Play() {
  world().log().Info("Timer Play");
  paused = false;
  stopped = false;
}

void TimerController::Pause() {
  world().log().Info("Timer Pause");
  paused = true;
}

void TimerController::Resume() {
  world().log().Info("Timer Resume");
  // Leaves `stopped` alone, so after a Stop only Play gets the time counting again.
  paused = false;
}

void TimerController::Stop() {
  world().log().Info("Timer Stop");
  time = 0;
  stopped = true;
}

void TimerController::SetTime(float value) { time += value; }

void TimerController::FixedUpdate() {
  if (paused || stopped) return;
  time += world().clock().fixedDeltaTime;
}

}  // namespace qor
