/*
 * Sums distance and active time for the active run in per-world state and derives the steps from
 * the distance. Each interval first checks that a run is active and that its session is still the
 * same, then adds what is valid and pushes the totals through RunRecordLink.
 */
#include "system/GameData/RunTotals.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/GameData/RunRecordLink.h"
#include "system/Shared/PauseQuery.h"

namespace qor {

RunTotals::State& RunTotals::state() { return platform::World::Current().Static<State>(); }

void RunTotals::AddInterval(float metres, float seconds) {
  if (!RunRecordLink::QorRunIsActive()) {
    Clear();
    return;
  }
  auto& s = state();
  const std::string session = RunRecordLink::QorRunSessionId();
  if (s.runId != session) {
    Clear();
    s.runId = session;
  }
  // Distance and time are checked separately: an interval of 121 seconds adds no time at all, yet
  // its metres still count.
  if (!PauseQuery::IsGameplayPaused()) {  // paused intervals are skipped
    if (metres > 0 && std::isfinite(metres)) s.distanceM += metres;
    if (seconds > 0 && seconds <= MaxIntervalSeconds && std::isfinite(seconds)) s.durationS += seconds;
  }
  // Pushed even when the interval was skipped, with unchanged totals.
  RunRecordLink::QorRunSetTotals(static_cast<float>(s.distanceM), static_cast<float>(Steps()),
                                 static_cast<float>(s.durationS));
}

void RunTotals::Clear() {
  auto& s = state();
  s.runId.clear();
  s.distanceM = 0;
  s.durationS = 0;
}

std::string RunTotals::Summary() {
  // Narrowed to float before rounding, the same precision the run record receives; 2.5 becomes 2
  // and 3.5 becomes 4.
  auto whole = [](double v) {
    return platform::FixedPoint(platform::RoundHalfEven(static_cast<double>(static_cast<float>(v))), 0);
  };
  return whole(DistanceM()) + " m - " + whole(DurationS()) + " s - " + whole(Steps()) + " skridt";
}

double RunTotals::DistanceM() { return state().distanceM; }
double RunTotals::DurationS() { return state().durationS; }
// 71 metres come to about 100 steps.
double RunTotals::Steps() { return state().distanceM / StepLengthMetres; }
const std::string& RunTotals::RunId() { return state().runId; }

}  // namespace qor
