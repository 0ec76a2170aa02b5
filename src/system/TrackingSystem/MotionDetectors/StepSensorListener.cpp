#include "system/TrackingSystem/MotionDetectors/StepSensorListener.h"

#include <cmath>
#include <limits>

#include "system/TrackingSystem/MotionDetectors/CoreMotionHandlerAndroid.h"

namespace qor {

void StepSensorListener::OnSensorChanged(const platform::SensorEvent& event) {
  if (detached_.load() || !_handler) return;
  try {
    if (!_isCounter) {
      _handler->OnDetectorEvent();
      return;
    }
    if (event.valueCount <= 0) return;
    const float v = event.values[0];
    // A total that is no step count at all is a faulty reading, not a huge number of steps.
    if (!std::isfinite(v) || v < 0 || v >= static_cast<float>(std::numeric_limits<int>::max())) {
      _handler->OnListenerError();
      return;
    }
    _handler->OnCounterEvent(static_cast<int>(v));
  } catch (...) {
    _handler->OnListenerError();
  }
}

}  // namespace qor
