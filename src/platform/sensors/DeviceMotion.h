#pragma once
// A browser's motion events as the accelerometer's samples. A DeviceMotionEvent gives the
// acceleration including gravity in m/s² along the device's axes (x to the right of the
// screen, y up it, z out of it: a phone lying face up reads about +9.8 on z, as an Android
// phone's sensor does) and the interval between events in milliseconds. The sample is in g,
// with the interval as its time since the previous one. A browser without the sensor sends
// events without values (null), and some send an interval of 0: such an event gives no
// sample, and a missing interval is taken from the events' own time stamps.
#include <optional>

#include "platform/services/Accelerometer.h"

namespace qor::platform {

struct DeviceMotionReading {
  double x = 0, y = 0, z = 0;  // m/s², NaN where the browser gave null
  double intervalMs = 0;       // the event's interval; 0 or less (or NaN): not given
  double timeStampMs = 0;      // the event's time stamp (performance.now's clock)
};

class DeviceMotion {
 public:
  static constexpr double kStandardGravity = 9.80665;
  // Intervals outside this range are not a sensor's: the sample is taken as one at kFallbackS.
  static constexpr double kShortestS = 0.001, kLongestS = 1.0;
  static constexpr double kFallbackS = 1.0 / 60;

  // The sample for `reading`, or none when it has no acceleration.
  std::optional<AccelerationSample> Convert(const DeviceMotionReading& reading);

 private:
  double lastStampMs_ = -1;
};

}  // namespace qor::platform
