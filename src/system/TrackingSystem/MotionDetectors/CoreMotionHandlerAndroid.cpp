/*
 * Counts steps from two phone sensors. StartCoreMotion launches a routine that waits for the
 * permission, finds the sensors if needed and registers one listener per sensor. The listeners'
 * callbacks leave totals in atomics, and Update moves them into CounterSteps and DetectorSteps on
 * the main loop while _running is set. Stopping cancels the routine and unregisters; a listener
 * that cannot be unregistered is detached and kept, because the service may still hold its
 * pointer.
 */
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandlerAndroid.h"

#include <exception>

#include "platform/core/World.h"
#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorService.h"
#include "platform/text/Format.h"
#include "system/TrackingSystem/MotionDetectors/StepSensorListener.h"

namespace qor {

CoreMotionHandlerAndroid::CoreMotionHandlerAndroid() = default;

// Makes a last attempt on the stuck listeners. One that fails again is leaked on purpose, since
// deleting it would leave the service with a dangling pointer. Exceptions are swallowed because
// one leaving a destructor ends the program.
CoreMotionHandlerAndroid::~CoreMotionHandlerAndroid() {
  // The service must not call listeners that die with us.
  try {
    Unregister();
  } catch (...) {
  }
  if (_sensorManager) {
    for (auto& l : _stuckListeners) {
      try {
        _sensorManager->UnregisterListener(l.get());
      } catch (...) {
        l->Detach();
        (void)l.release();  // still registered: leave it to the service, ignored
      }
    }
  }
}

void CoreMotionHandlerAndroid::Start() {
  Permission = PermissionGranted();
  InitSensors();
}

// The routine goes first, so that it cannot register listeners again after Unregister.
void CoreMotionHandlerAndroid::OnDestroy() {
  _startRoutine.Cancel();
  Unregister();
  _running = false;
}

bool CoreMotionHandlerAndroid::PermissionGranted() {
  // A phone without runtime permissions grants everything.
  auto* p = world().services().Find<platform::Permissions>();
  return !p || p->IsGranted(PermissionName);
}

void CoreMotionHandlerAndroid::RequestPermission() {
  if (auto* p = world().services().Find<platform::Permissions>()) p->Request(PermissionName);
}

// _initialised is set after both lookups, so a failure leaves it false and StartWhenReady tries
// again. A sensor that is merely absent is no failure: its pointer stays null and the other one
// can still serve.
void CoreMotionHandlerAndroid::InitSensors() {
  auto& log = world().log();
  try {
    auto* service = world().services().Find<platform::SensorService>();
    if (!service) throw std::runtime_error("no sensor service");
    _sensorManager = service;
    _counterSensor = service->GetDefaultSensor(SensorTypeStepCounter);
    _detectorSensor = service->GetDefaultSensor(SensorTypeStepDetector);
    _initialised = true;
    log.Info("MT: Android step sensors -- " + Status());
  } catch (const std::exception& e) {
    log.Error(std::string("MT: InitSensors failed: ") + e.what());
    _counterSensor = nullptr;
    _detectorSensor = nullptr;
  }
}

void CoreMotionHandlerAndroid::StartCoreMotion(bool resumed) {
  _resumed = resumed;
  _wantRunning = true;
  if (!resumed) {
    CounterSteps = 0;
    DetectorSteps = 0;
    _counterBaseline = -1;
    _counterLastTotal = 0;
    // A total left untaken when the sensors last stopped is older than this start: taken as
    // the baseline, the next report would count the steps walked in between.
    _hasPendingCounter.store(false);
    _pendingDetectorCount.store(0);
    // Must be zeroed together with _pendingDetectorCount. With 40 left here, Update would ignore
    // the first 40 steps of the new run.
    _detectorTaken = 0;
    LastCounterTime = -1;
    LastDetectorTime = -1;
  }
  // An earlier start may still be waiting for the permission; left alive, it would register a
  // second time.
  _startRoutine.Cancel();
  _startRoutine = StartRoutine(StartWhenReady());
}

void CoreMotionHandlerAndroid::StopCoreMotion() {
  _running = false;
  _wantRunning = false;
  _startRoutine.Cancel();
  Unregister();
  world().log().Info("MT: Android step sensors stopped -- " + Status());
}

// Asks once, then polls each frame for at most PermissionWaitS of unscaled time. When the wait
// runs out it goes on to register anyway, and the log shows the outcome.
platform::Routine CoreMotionHandlerAndroid::StartWhenReady() {
  if (!PermissionGranted()) {
    world().log().Info(std::string("MT: asking for ") + PermissionName);
    RequestPermission();
    float t = 0;
    while (!PermissionGranted() && t < PermissionWaitS) {
      t += world().clock().unscaledDeltaTime;
      co_await platform::NextFrame();
    }
  }
  Permission = PermissionGranted();
  if (!_initialised) InitSensors();
  // Checked again here because the wait spans frames, in which the wish to run may have been
  // withdrawn.
  if (_wantRunning) Register();
}

void CoreMotionHandlerAndroid::Register() {
  auto& log = world().log();
  Unregister();
  if (!_sensorManager || (!_counterSensor && !_detectorSensor)) {
    log.Warning("MT: no step sensor on this phone -- " + Status());
    return;
  }
  bool ok1 = false, ok2 = false;
  // One working sensor is enough. If the second registration throws, ok1 is already set and the
  // counter runs alone; if the first throws, the detector is not tried.
  try {
    if (_counterSensor) {
      _counterListener = std::make_unique<StepSensorListener>(this, true);
      ok1 = _sensorManager->RegisterListener(_counterListener.get(), _counterSensor, SensorDelayFastest, 0);
    }
    if (_detectorSensor) {
      _detectorListener = std::make_unique<StepSensorListener>(this, false);
      ok2 = _sensorManager->RegisterListener(_detectorListener.get(), _detectorSensor, SensorDelayFastest, 0);
    }
  } catch (const std::exception& e) {
    log.Error(std::string("MT: registerListener failed: ") + e.what());
    _errorCount.fetch_add(1);
  }
  _running = ok1 || ok2;
  log.Info(std::string("MT: Android step sensors ") + (_running ? "registered" : "NOT registered") +
           (_resumed ? " (resume)" : " (start)") + " -- " + Status());
}

// Handles the two slots separately, so a failure on one does not keep the other registered. Both
// slots end up empty, ready for Register to fill.
void CoreMotionHandlerAndroid::Unregister() {
  if (!_sensorManager) {
    _counterListener.reset();
    _detectorListener.reset();
    return;
  }
  for (auto* slot : {&_counterListener, &_detectorListener}) {
    if (!*slot) continue;
    try {
      _sensorManager->UnregisterListener(slot->get());
      slot->reset();
    } catch (const std::exception& e) {
      world().log().Error(std::string("MT: unregisterListener error: ") + e.what());
      (*slot)->Detach();
      _stuckListeners.push_back(std::move(*slot));
    }
  }
}

// Keeping just the newest total loses nothing, as totals are cumulative: 1003 and 1005 arriving
// within one frame leave 1005.
void CoreMotionHandlerAndroid::OnCounterEvent(int totalSteps) {
  _counterEventCount.fetch_add(1);
  _pendingCounterTotal.store(totalSteps);
  _hasPendingCounter.store(true);
}

void CoreMotionHandlerAndroid::OnDetectorEvent() {
  _detectorEventCount.fetch_add(1);
  _pendingDetectorCount.fetch_add(1);
}

void CoreMotionHandlerAndroid::OnListenerError() { _errorCount.fetch_add(1); }

// The diagnostic copies are refreshed even when not running, so Status stays current after a stop.
void CoreMotionHandlerAndroid::Update() {
  CounterEvents = _counterEventCount.load();
  DetectorEvents = _detectorEventCount.load();
  ListenerErrors = _errorCount.load();
  if (!_running) return;
  const float now = static_cast<float>(world().clock().realtimeSinceStartup);

  // The callback thread only adds and this side remembers what it took, so no step is lost between
  // a read and a reset. With 5 taken and 7 pending, 2 are added.
  const int p = _pendingDetectorCount.load();
  if (_detectorTaken < p) {
    DetectorSteps += p - _detectorTaken;
    _detectorTaken = p;
    LastDetectorTime = now;
  }

  // The flag is cleared before the total is read. An event landing in between sets it again, and
  // the next frame finds an unchanged total and adds nothing; clearing afterwards could lose that
  // event.
  if (_hasPendingCounter.exchange(false)) {
    const int total = _pendingCounterTotal.load();
    if (_counterBaseline < 0) {
      // The first total is just the starting point: 1000 counts no steps, and 1012 after it counts
      // 12. Totals that do not rise are ignored.
      _counterBaseline = _counterLastTotal = total;
    } else if (total > _counterLastTotal) {
      CounterSteps += total - _counterLastTotal;
      _counterLastTotal = total;
      LastCounterTime = now;
    }
  }
}

std::string CoreMotionHandlerAndroid::Status() const {
  std::string s = std::string("perm ") + (Permission ? "ja" : "NEJ") + " · tæller " +
                  (_counterSensor ? "fundet" : "mangler") + " · detektor " + (_detectorSensor ? "fundet" : "mangler") +
                  " · kører " + (_running ? "ja" : "nej") +
                  platform::Format(" · events {0}/{1} · skridt {2}/{3}", CounterEvents, DetectorEvents, CounterSteps,
                                   DetectorSteps);
  if (ListenerErrors > 0) s += platform::Format(" · FEJL {0}", ListenerErrors);
  return s;
}

}  // namespace qor
