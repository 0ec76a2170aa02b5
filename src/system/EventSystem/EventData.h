#pragma once
// The per-interval gameplay record handed to the story layer about once per second.

namespace qor {

struct EventData {
  float Distance = 0;               // metres of the last tracking interval
  float Steps = 0;
  float TimeDuration = 0;           // seconds
  float CruisingSpeed = 0;          // m/s
  float CurrentSpeed = 0;           // m/s, the speed challenges judge
  float ObjectiveCurrentSpeed = 0;  // m/s, measured speed of the interval
  float DifficultySpeed = 0;        // always 0
};

struct EventDataEventArgs {
  qor::EventData EventData;
};

}  // namespace qor
