#pragma once
// One merged tracking interval (copied).
#include <algorithm>

namespace qor {

struct TrackingData {
  static constexpr float MaxSaneSpeed = 7.0f;  // m/s

  float Distance = 0;           // metres, weighted by the detectors' overall quality
  float Steps = 0;              // steps figure of the last detector merged
  float ChallengeDistance = 0;  // metres, weighted by challenge quality
  float TimeDuration = 0;       // seconds since the previous merge
  float CruisingSpeed = 0;      // m/s after this interval

  float CurrentSpeed() const { return Clamped(Distance); }
  float ChallengeSpeed() const { return Clamped(ChallengeDistance); }

 private:
  float Clamped(float d) const {
    if (TimeDuration < 0.001f) return 0;
    return std::clamp(d / TimeDuration, 0.0f, MaxSaneSpeed);
  }
};

struct TrackingEventArgs {
  explicit TrackingEventArgs(const qor::TrackingData& d) : TrackingData(d) {}
  qor::TrackingData TrackingData;
};

}  // namespace qor
