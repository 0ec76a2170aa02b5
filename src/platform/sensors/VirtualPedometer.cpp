/*
 * Turns the walker's true distance and steps into late, uneven text reports. Advance adds
 * time-stamped marks to a short history, and when a report is due, At finds the mark that stood
 * lag_ seconds ago. Distance and steps come from that mark, while pace and cadence are read live
 * from the walker.
 */
#include "platform/sensors/VirtualPedometer.h"

#include <algorithm>

#include "platform/scene/NativeMessages.h"
#include "platform/sensors/Walker.h"
#include "platform/services/Distributions.h"
#include "platform/text/Format.h"

namespace qor::platform {

namespace {
constexpr double kMarkEveryS = 0.1;
constexpr double kKeepS = 20;
}  // namespace

VirtualPedometer::VirtualPedometer(const Walker& walker, NativeMessages& messages, std::uint64_t seed,
                                   VirtualPedometerOptions options)
    : walker_(walker), messages_(messages), options_(options), rng_(seed ^ 0x9E3779B97F4A7C15ull) {
  // Raising each maximum to its minimum keeps the gap span from going negative and gives
  // std::clamp in Advance a valid range.
  options_.maxGapS = std::max(options_.maxGapS, options_.minGapS);
  options_.maxLagS = std::max(options_.maxLagS, options_.minLagS);
  nextReport_ = options_.minGapS;
  lag_ = (options_.minLagS + options_.maxLagS) / 2;
  history_.push_back({0, 0, 0});  // where the walk starts
}

// Marks are stored in time order, so the scan from the newest stops at the latest one not after
// `t`. A time before the oldest mark gets the oldest.
VirtualPedometer::Mark VirtualPedometer::At(double t) const {
  if (history_.empty()) return {};
  for (std::size_t i = history_.size(); i-- > 0;)
    if (history_[i].t <= t) return history_[i];
  return history_.front();
}

void VirtualPedometer::Advance() {
  const double now = walker_.TimeS();
  if (!announced_) {
    messages_.Send(options_.object, "IsDistanceAvailableReturned", "true");
    announced_ = true;
  }
  if (now >= nextMark_) {
    history_.push_back({now, walker_.DistanceM(), walker_.Steps()});
    while (history_.size() > 1 && now - history_.front().t > kKeepS) history_.pop_front();
    nextMark_ = now + kMarkEveryS;
  }
  if (now < nextReport_) return;
  auto unit = [](std::mt19937_64& engine) { return UniformUnit(engine); };
  // With the default gaps, a draw of 0.5 gives 1.5 + 2 * 0.5 = 2.5 s. This is set before the skip
  // test, so a skipped report waits out a full gap too.
  nextReport_ = now + options_.minGapS + (options_.maxGapS - options_.minGapS) * unit(rng_);
  if (unit(rng_) < options_.skipChance) return;
  // The lag drifts slowly within its range: the pedometer runs behind by a few seconds, more
  // at one time, less at another.
  lag_ = std::clamp(lag_ + options_.lagDriftS * (2 * unit(rng_) - 1), options_.minLagS, options_.maxLagS);
  // Early in the walk the lag reaches back before the start: at 3 s with a lag of 6.5 s, At(-3.5)
  // gives the starting mark and 0 m.
  const Mark m = At(now - lag_);
  // The reported total never goes back, whatever the lag drawn.
  reportedM_ = std::max(reportedM_, m.distanceM * options_.distanceScale);
  reportedSteps_ = std::max(reportedSteps_, m.steps);
  ++reports_;
  messages_.Send(options_.object, "DistanceUpdate", FixedPoint(reportedM_, 2));
  messages_.Send(options_.object, "StepCountReturned", std::to_string(reportedSteps_));
  // Seconds per metre: 1.25 m/s gives 0.8. At 0.05 m/s or less it is 0, which avoids dividing by
  // zero.
  const double pace = walker_.PaceMps() > 0.05 ? 1 / walker_.PaceMps() : 0;
  messages_.Send(options_.object, "PaceUpdate", FixedPoint(pace, 3) + "|" + FixedPoint(walker_.CadenceHz(), 2));
}

}  // namespace qor::platform
