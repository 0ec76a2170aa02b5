#pragma once
// Static facade of the single gameplay timer. Before Instantiate the operations do nothing
// and GetTime reads 0; the first such call in a world logs an error.
#include "system/TimerSystem/TimerController.h"

namespace qor {

class TimerSystem {
 public:
  // Creates the timer ("TimerSystem") and sets it up, once.
  static void Instantiate();
  // The timer, or nullptr before Instantiate.
  static TimerController* Controller();

  static void Pause();
  static void Play();
  static void Stop();
  static void Resume();
  static float GetTime();
  static void SetTime(float value);
};

}  // namespace qor
