/*
 * Feeds distance updates to the speed estimator and collects the accepted metres into records. A
 * tick notices an update by the handler's rising LatestTimeStamp, and pendingMetres carries its
 * metres until the next record is due. Sending begins with the first accepted packet and then
 * follows its own clock, so a record may hold the metres of several packets or none. After a
 * start, resume or history reset, the first update serves the estimator as a time reference only.
 */
#include "system/TrackingSystem/MotionDetectors/PedometerAppleMotionDetector.h"

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/TrackingSystem/IndoorRun.h"
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandler.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

using platform::Format;
using platform::World;

PedometerAppleMotionDetector::Statics& PedometerAppleMotionDetector::statics() {
  return World::Current().Static<Statics>();
}
float PedometerAppleMotionDetector::LastSpeedMps() { return statics().LastSpeedMps; }
double PedometerAppleMotionDetector::AppleRunMetres() { return statics().AppleRunMetres; }

// The scene owns the component, so the pointer is good only while the token lives.
CoreMotionHandler* PedometerAppleMotionDetector::Handler() const {
  return handlerAlive_.expired() ? nullptr : handler;
}

void PedometerAppleMotionDetector::CreateDetector() {
  auto& obj = World::Current().scene().CreateObject(CoreMotionHandler::ObjectName);
  handler = &obj.AddComponent<CoreMotionHandler>();
  handlerAlive_ = handler->AliveToken();
  IndoorRun::Ensure();
}

void PedometerAppleMotionDetector::EnsureHandler() {
  if (!Handler()) CreateDetector();
}

void PedometerAppleMotionDetector::StartDetector(float /*realTimeSinceStartup*/) {
  // The handler's stamp falls back to the same lowest value on a new start. Keeping the old one
  // here would hide the new run's updates until their stamps passed it.
  latestTimeStamp = std::numeric_limits<float>::lowest();
  auto& s = statics();
  s.AppleRunMetres = 0;
  s.LastSpeedMps = 0;
  sending = false;
  pendingMetres = 0;
  SpeedModes::Reset();
  IndoorRun::Begin();
  firstRecording = true;
  if (auto* h = Handler()) h->StartCoreMotion(false);
  World::Current().log().Info("MT: Start Apple Motion");
}

void PedometerAppleMotionDetector::PauseDetector() {
  if (auto* h = Handler()) h->StopCoreMotion();
  World::Current().log().Info("MT: Pause Apple Motion");
}

void PedometerAppleMotionDetector::ResumeDetector() {
  // The first update after a pause may include metres from the pause, so it becomes a reference
  // and its distance is not counted.
  firstRecording = true;
  if (auto* h = Handler()) h->StartCoreMotion(true);
  World::Current().log().Info("MT: Resume Apple Motion");
}

void PedometerAppleMotionDetector::StopDetector() {
  if (auto* h = Handler()) h->StopCoreMotion();
  World::Current().log().Info("MT: Stop Apple Motion");
}

void PedometerAppleMotionDetector::DetectionTick(float /*deltaTime*/, float r) {
  auto* h = Handler();
  quality = h && h->CoreMotionUsed ? 1.0f : 0.0f;
  SpeedModes::Tick(r);
  auto& log = World::Current().log();
  const int appleSteps = h ? h->StepsTaken : 0;
  if (h && h->LatestTimeStamp > latestTimeStamp) {
    latestTimeStamp = h->LatestTimeStamp;
    if (firstRecording) {
      firstRecording = false;
      SpeedModes::AppleReference(r);
    } else {
      const float m = static_cast<float>(h->DistanceTraveled);
      const bool ok = SpeedModes::ApplePacket(m, r);
      // Must be read after ApplePacket, whose verdict it gives. A packet can be neither ok nor
      // refused; its metres are still added.
      const bool refused = SpeedModes::LastRefused();
      if (!refused) {
        pendingMetres += m;
        statics().AppleRunMetres += m;
        if (!sending) {
          lastSendTime = r;
          sending = true;
        }
      }
      log.Info(Format("[Apple] {0:F1} m på {1:F1} s", m, SpeedModes::LastPacketGapS()) +
               (refused ? " -- afvist" : ok ? "" : " -- tom pakke, venter på metrene") +
               (SpeedModes::LastBridged() ? " | 4+: hul, lagt til næste" : "") +
               Format(" | Apple-skridt {0} | egne skridt {1}", appleSteps, SpeedModes::OwnSteps()));
    }
  }
  // Metres are not spread over time: with a 7 m packet arriving every third second, one record
  // carries 7 m and the next two carry 0, while OsSpeed comes from the estimator in all three.
  if (!sending || r - lastSendTime < SendEveryS) return;
  const float v = SpeedModes::Current();
  statics().LastSpeedMps = v;
  MotionData data;
  data.Distance = static_cast<float>(pendingMetres);
  // Has to be taken before lastSendTime moves on, or the duration would be 0.
  data.TimeDuration = r - lastSendTime;
  data.Steps = static_cast<float>(appleSteps);
  data.HasOsSpeed = true;
  data.OsSpeed = v;
  lastSendTime = r;
  pendingMetres = 0;
  SendData(data);
  log.Info(SpeedModes::LogLine(appleSteps, h ? h->NativeSpeedMps : -1));
}

}  // namespace qor
