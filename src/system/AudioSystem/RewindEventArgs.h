#pragma once
// Argument of the rewind event: positive seconds move time-keepers back, negative forward.
namespace qor {

struct RewindEventArgs {
  float Seconds = 0;

  // The rule every time-keeper follows: back by Seconds while there is that much time,
  // else to 0; a negative amount always adds.
  static float Apply(float oldTime, float seconds) { return oldTime > seconds ? oldTime - seconds : 0.0f; }
};

}  // namespace qor
