#pragma once
// Registers listeners for the phone's step counter and step detector, asks for the
// activity-recognition permission, and turns the sensor callbacks (sensor thread) into step
// counts that the main thread takes once per frame.
//
// The callback thread only writes the shared counters below (atomics; the pending flag is
// written after the pending total, so a reader that sees the flag sees the total). Everything
// else runs on the main loop.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class SensorService;
struct Sensor;
}  // namespace qor::platform

namespace qor {

class StepSensorListener;

class CoreMotionHandlerAndroid : public platform::Component {
 public:
  static constexpr int SensorTypeStepDetector = 18;
  static constexpr int SensorTypeStepCounter = 19;
  static constexpr int SensorDelayFastest = 0;
  static constexpr const char* PermissionName = "android.permission.ACTIVITY_RECOGNITION";
  static constexpr float PermissionWaitS = 30.0f;

  CoreMotionHandlerAndroid();
  ~CoreMotionHandlerAndroid() override;

  int CounterSteps = 0;
  int DetectorSteps = 0;
  float LastCounterTime = -1;
  float LastDetectorTime = -1;
  bool Permission = false;
  int CounterEvents = 0;
  int DetectorEvents = 0;
  int ListenerErrors = 0;

  bool CoreMotionUsed() const { return _counterSensor || _detectorSensor; }
  bool HasCounter() const { return _counterSensor != nullptr; }
  bool HasDetector() const { return _detectorSensor != nullptr; }
  bool Running() const { return _running; }
  int StepsTaken() const { return CounterSteps; }
  bool Initialised() const { return _initialised; }

  void StartCoreMotion(bool resumed);
  void StopCoreMotion();
  std::string Status() const;

  // Sensor callback thread.
  void OnCounterEvent(int totalSteps);
  void OnDetectorEvent();
  void OnListenerError();

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void InitSensors();
  void Register();
  void Unregister();
  bool PermissionGranted();
  void RequestPermission();
  platform::Routine StartWhenReady();

  platform::SensorService* _sensorManager = nullptr;
  const platform::Sensor* _counterSensor = nullptr;
  const platform::Sensor* _detectorSensor = nullptr;
  std::unique_ptr<StepSensorListener> _counterListener, _detectorListener;
  // Listeners whose unregistration failed; kept alive (and ignored) while the service may
  // still call them.
  std::vector<std::unique_ptr<StepSensorListener>> _stuckListeners;
  bool _initialised = false;
  bool _running = false;
  bool _wantRunning = false;
  bool _resumed = false;
  int _counterBaseline = -1;
  int _counterLastTotal = 0;
  int _detectorTaken = 0;
  platform::RoutineHandle _startRoutine;

  // Shared with the sensor callback thread.
  std::atomic<int> _pendingCounterTotal{0};
  std::atomic<bool> _hasPendingCounter{false};
  std::atomic<int> _pendingDetectorCount{0};
  std::atomic<int> _counterEventCount{0};
  std::atomic<int> _detectorEventCount{0};
  std::atomic<int> _errorCount{0};
};

}  // namespace qor
