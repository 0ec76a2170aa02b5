#include "system/GameData/RunRecordLink.h"

#include "platform/core/World.h"

namespace qor {

RunRecordLink::Hooks& RunRecordLink::hooks() { return platform::World::Current().Static<Hooks>(); }

bool RunRecordLink::QorRunIsActive() {
  // PENDING: QorRun.IsActive (connects through hooks().isActive)
  auto& h = hooks();
  return h.isActive && h.isActive();
}

std::string RunRecordLink::QorRunSessionId() {
  // PENDING: QorRun.SessionId (connects through hooks().sessionId)
  auto& h = hooks();
  return h.sessionId ? h.sessionId() : std::string();
}

void RunRecordLink::QorRunSetTotals(float distanceM, float steps, float durationS) {
  // PENDING: QorRun.SetTotals(distanceM, steps, durationS) (connects through hooks().setTotals)
  auto& h = hooks();
  if (h.setTotals) h.setTotals(distanceM, steps, durationS);
}

void RunRecordLink::QorTraceSample(const TrackingData& td) {
  // PENDING: QorTrace.Sample(td) (connects through hooks().traceSample)
  auto& h = hooks();
  if (h.traceSample) h.traceSample(td);
}

}  // namespace qor
