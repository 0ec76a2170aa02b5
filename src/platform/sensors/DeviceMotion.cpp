/*
 * Turns each motion reading into a sample in g, timed by its interval, else by the stamp
 * difference, else by a fallback.
 */
#include "platform/sensors/DeviceMotion.h"

#include <cmath>

namespace qor::platform {

std::optional<AccelerationSample> DeviceMotion::Convert(const DeviceMotionReading& r) {
  const double previous = lastStampMs_;
  // Stored before the rejection below, so an event without values still advances the base for the
  // next difference.
  if (std::isfinite(r.timeStampMs)) lastStampMs_ = r.timeStampMs;
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return std::nullopt;
  double dt = std::isfinite(r.intervalMs) && r.intervalMs > 0 ? r.intervalMs / 1000 : -1;
  if (dt < 0 && previous >= 0 && std::isfinite(r.timeStampMs)) dt = (r.timeStampMs - previous) / 1000;
  // Also catches the -1 left by a first event without an interval.
  if (!(dt >= kShortestS && dt <= kLongestS)) dt = kFallbackS;
  AccelerationSample s;
  s.acceleration = {static_cast<float>(r.x / kStandardGravity), static_cast<float>(r.y / kStandardGravity),
                    static_cast<float>(r.z / kStandardGravity)};
  s.deltaTime = static_cast<float>(dt);
  return s;
}

}  // namespace qor::platform
