#pragma once
// The listener handed to the phone's sensor service for one step sensor; runs on the
// sensor callback thread and only passes the reading on to its handler's shared counters.
#include <atomic>

#include "platform/sensors/SensorEventListener.h"

namespace qor {

class CoreMotionHandlerAndroid;

class StepSensorListener : public platform::SensorEventListener {
 public:
  StepSensorListener(CoreMotionHandlerAndroid* handler, bool isCounter) : _handler(handler), _isCounter(isCounter) {}

  void OnSensorChanged(const platform::SensorEvent& event) override;
  void OnAccuracyChanged(const platform::Sensor&, int) override {}

  bool IsCounter() const { return _isCounter; }
  // A listener the service could not be made to drop: its readings are ignored from now on.
  void Detach() { detached_.store(true); }

 private:
  CoreMotionHandlerAndroid* _handler;
  bool _isCounter;
  std::atomic<bool> detached_{false};
};

}  // namespace qor
