#pragma once
// One detector's interval record (copied, never shared).

namespace qor {

struct MotionData {
  float Distance = 0;      // metres in the interval
  float TimeDuration = 0;  // seconds
  float Steps = 0;         // running total or count for the interval, as the detector states
  bool HasOsSpeed = false;
  float OsSpeed = 0;       // m/s; meaningful only with HasOsSpeed

  // 0 for intervals shorter than 0.1 s; does not look at OsSpeed.
  float Speed() const { return TimeDuration < 0.1f ? 0.0f : Distance / TimeDuration; }
};

}  // namespace qor
