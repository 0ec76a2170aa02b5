#pragma once
// Where the run totals and the game data bridge meet the run record (whether a run is
// active, its session id, its totals) and the diagnostic trace (one sample per tracking
// record). The hooks of a world start out connected to QorRun and QorTrace. A test may put
// stand-ins in the hooks.
#include <functional>
#include <string>

#include "system/TrackingSystem/TrackingData.h"

namespace qor {

class RunRecordLink {
 public:
  struct Hooks {
    Hooks();  // connected to QorRun
    std::function<bool()> isActive;
    std::function<std::string()> sessionId;
    std::function<void(float distanceM, float steps, float durationS)> setTotals;
    std::function<void(const TrackingData&)> traceSample;
  };
  // The hooks of the current world.
  static Hooks& hooks();

  static bool QorRunIsActive();
  static std::string QorRunSessionId();
  static void QorRunSetTotals(float distanceM, float steps, float durationS);
  static void QorTraceSample(const TrackingData& td);
};

}  // namespace qor
