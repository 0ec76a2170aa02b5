#pragma once
// Receives readings of registered sensors; called on the sensor service's callback thread.
#include "platform/sensors/SensorEvent.h"

namespace qor::platform {

class SensorEventListener {
 public:
  virtual ~SensorEventListener() = default;
  virtual void OnSensorChanged(const SensorEvent& event) = 0;
  virtual void OnAccuracyChanged(const Sensor& /*sensor*/, int /*accuracy*/) {}
};

}  // namespace qor::platform
