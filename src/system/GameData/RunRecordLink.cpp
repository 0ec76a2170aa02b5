/*
 * Forwards run and trace calls through replaceable function hooks kept per world, and tolerates an
 * empty hook.
 */
#include "system/GameData/RunRecordLink.h"

#include "platform/core/World.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorTrace.h"

namespace qor {

RunRecordLink::Hooks::Hooks()
    : isActive(&QorRun::IsActive), sessionId(&QorRun::SessionId), setTotals(&QorRun::SetTotals), traceSample(&QorTrace::Sample) {}

// Static state of the current world, so replacing a hook in one world leaves other worlds alone.
RunRecordLink::Hooks& RunRecordLink::hooks() { return platform::World::Current().Static<Hooks>(); }

// An empty hook counts as no active run, which makes RunTotals::AddInterval clear its totals.
bool RunRecordLink::QorRunIsActive() {
  auto& h = hooks();
  return h.isActive && h.isActive();
}

std::string RunRecordLink::QorRunSessionId() {
  auto& h = hooks();
  return h.sessionId ? h.sessionId() : std::string();
}

void RunRecordLink::QorRunSetTotals(float distanceM, float steps, float durationS) {
  auto& h = hooks();
  if (h.setTotals) h.setTotals(distanceM, steps, durationS);
}

void RunRecordLink::QorTraceSample(const TrackingData& td) {
  auto& h = hooks();
  if (h.traceSample) h.traceSample(td);
}

}  // namespace qor
