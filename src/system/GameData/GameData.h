#pragma once
// The latest values of the tracking record, as the story layer sees them.

namespace qor {

struct GameData {
  float Distance = 0;               // metres in the interval
  float Steps = 0;
  float AverageSpeed = 0;           // m/s, measured speed of the interval
  float TimeDuration = 0;           // seconds
  float CruisingSpeed = 0;          // m/s
  float CurrentSpeed = 0;           // m/s, challenge speed
  float ObjectiveCurrentSpeed = 0;  // m/s, measured speed of the interval
  float DifficultySpeed = 0;        // never set
};

}  // namespace qor
