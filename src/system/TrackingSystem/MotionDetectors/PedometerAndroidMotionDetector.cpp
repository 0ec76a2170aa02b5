/*
 * Turns the handler's step counts into regular movement records. Each tick runs the speed
 * estimator, passes it the steps that are new since the last tick, and once SendEveryS has passed
 * sends the estimator's speed multiplied by the elapsed time. The detector and its static queries
 * reach the handler through a raw pointer guarded by a weak token, because the scene owns the
 * component. CreateDetector has to come before StartDetector for the sensors to run.
 */
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"

#include "platform/core/World.h"
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandlerAndroid.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

using platform::World;

PedometerAndroidMotionDetector::Statics& PedometerAndroidMotionDetector::statics() {
  return World::Current().Static<Statics>();
}

// The token expires with the component, so the raw pointer is not handed out after that.
CoreMotionHandlerAndroid* PedometerAndroidMotionDetector::Handler() const {
  return handlerAlive_.expired() ? nullptr : handler;
}

float PedometerAndroidMotionDetector::LastSpeedMps() { return statics().LastSpeedMps; }
double PedometerAndroidMotionDetector::RunMetres() { return statics().RunMetres; }

std::string PedometerAndroidMotionDetector::SensorStatus() {
  // CurrentOrNull lets the status be asked for when there is no world. Before the first handler
  // the default token already counts as expired.
  World* w = World::CurrentOrNull();
  if (!w) return "ingen handler";
  auto& s = w->Static<Statics>();
  if (!s.handlerStatic || s.handlerAlive.expired()) return "ingen handler";
  return s.handlerStatic->Status();
}

void PedometerAndroidMotionDetector::CreateDetector() {
  auto& obj = World::Current().scene().CreateObject("CoreMotionHandlerAndroid");
  handler = &obj.AddComponent<CoreMotionHandlerAndroid>();
  handlerAlive_ = handler->AliveToken();
  auto& s = statics();
  s.handlerStatic = handler;
  s.handlerAlive = handlerAlive_;
}

void PedometerAndroidMotionDetector::EnsureHandler() {
  if (!Handler()) CreateDetector();
}

void PedometerAndroidMotionDetector::StartDetector(float /*realTimeSinceStartup*/) {
  auto& s = statics();
  s.RunMetres = 0;
  s.LastSpeedMps = 0;
  // Reset together with the handler's own counts, which StartCoreMotion(false) zeroes. If this
  // stayed at 500, the first 500 steps of the new run would not reach the estimator.
  // ResumeDetector leaves both sides as they are.
  counterSeen = 0;
  detectorSeen = 0;
  sending = false;
  SpeedModes::Reset();
  auto* h = Handler();
  if (h) h->StartCoreMotion(false);
  World::Current().log().Info("MT: Start Android Motion -- " + (h ? h->Status() : std::string("ingen handler")));
}

void PedometerAndroidMotionDetector::PauseDetector() {
  if (auto* h = Handler()) h->StopCoreMotion();
  World::Current().log().Info("MT: Pause Android Motion");
}

void PedometerAndroidMotionDetector::ResumeDetector() {
  auto* h = Handler();
  if (h) h->StartCoreMotion(true);
  World::Current().log().Info("MT: Resume Android Motion -- " + (h ? h->Status() : std::string("ingen handler")));
}

void PedometerAndroidMotionDetector::StopDetector() {
  if (auto* h = Handler()) h->StopCoreMotion();
  World::Current().log().Info("MT: Stop Android Motion");
}

void PedometerAndroidMotionDetector::DetectionTick(float /*deltaTime*/, float r) {
  SpeedModes::Tick(r);
  auto* h = Handler();
  const int counterSteps = h ? h->CounterSteps : 0;
  const int detectorSteps = h ? h->DetectorSteps : 0;
  if (counterSteps > counterSeen) {
    SpeedModes::AndroidCounterSteps(counterSteps - counterSeen, r);
    counterSeen = counterSteps;
  }
  if (detectorSteps > detectorSeen) {
    SpeedModes::AndroidDetectorSteps(detectorSteps - detectorSeen, r);
    detectorSeen = detectorSteps;
  }
  // The first tick only sets the time base, so the first record covers the time since that tick.
  if (!sending) {
    lastSendTime = r;
    sending = true;
    return;
  }
  const float diff = r - lastSendTime;
  if (diff < SendEveryS) return;
  lastSendTime = r;
  const float v = SpeedModes::Current();
  auto& s = statics();
  s.LastSpeedMps = v;
  s.RunMetres += static_cast<double>(diff) * v;

  MotionData data;
  // Uses the time that really passed, not SendEveryS: 1.02 s at 3 m/s gives 3.06 m, so late frames
  // lose no distance.
  data.Distance = diff * v;
  data.TimeDuration = diff;
  // This is the count for the whole run, not the steps since the last record.
  data.Steps = static_cast<float>(counterSteps);
  data.HasOsSpeed = true;
  data.OsSpeed = v;
  SendData(data);
  World::Current().log().Info(SpeedModes::LogLine(counterSteps, -1) + " | " +
                              (h ? h->Status() : std::string("ingen handler")));
}

}  // namespace qor
