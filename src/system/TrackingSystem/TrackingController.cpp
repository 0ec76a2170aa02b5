/*
 * Frame time adds up into an open interval while the detectors are ticked, and their events close
 * it: the stored records become distances, are averaged by quality and go out as one tracking
 * event before the totals are updated. The same merge supplies the speed sample for the cruising
 * estimate, a median over a sliding window that pauses and restarts hold back by a grace period.
 * The stopped and paused flags gate the ticking, and Instantiate leaves tracking stopped, so
 * StartTracking has to come before the first tick does anything.
 */
#include "system/TrackingSystem/TrackingController.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/DataCollection/DataCollection.h"
#include "system/Shared/PauseQuery.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

namespace {

// Length of the cruising sample window in seconds of active time (set on the debug overlay).
float BaselineWindowS() { return SpeedModes::BaselineWindowS(); }

// AutopauseSystem.IsPaused: the automatic pause holds; the manual pause is not consulted.
bool AutopauseHolds() { return PauseQuery::IsPaused(); }

}  // namespace

// Detectors registered earlier are dropped here, so they must be added after this call; handlers
// accumulate, and an empty one is skipped.
void TrackingController::Instantiate(TrackingHandler callback) {
  intervalData_.clear();
  if (callback) trackingEvent_.Add(std::move(callback));
  timeInInterval_ = 0;
  isPaused_ = false;
  isStopped_ = true;
  cruisingAllowed_ = true;
  // Room for a window of samples, so sampling does not allocate.
  baselineWindowSpeeds_.reserve(256);
  baselineWindowTimes_.reserve(256);
  medianScratch_.reserve(256);
}

void TrackingController::AddMotionDetector(std::shared_ptr<MotionDetector> detector) {
  if (!detector) return;
  for (auto& [d, rec] : intervalData_)
    if (d == detector) return;
  MotionDetector* raw = detector.get();
  // The detector is shared and may outlive this controller, so its callbacks hold a weak token and
  // do nothing once the controller is gone; otherwise they would use a dangling `this`.
  auto alive = std::weak_ptr<void>(AliveToken());
  raw->Instantiate(
      [this, alive](const void*, const MotionEventArgs& e) {
        if (!alive.expired()) OnMotion(e);
      },
      [this, alive](const void*, const platform::EmptyEventArgs&) {
        if (!alive.expired()) HandleIntervalData();
      });
  intervalData_.emplace_back(std::move(detector), MotionData{});
}

bool TrackingController::RemoveMotionDetector(const MotionDetector* detector) {
  if (!detector) return false;
  auto it = std::find_if(intervalData_.begin(), intervalData_.end(),
                         [detector](auto& e) { return e.first.get() == detector; });
  if (it == intervalData_.end()) return false;
  intervalData_.erase(it);
  return true;
}

// The result points into the detector list, so adding or removing a detector can invalidate it.
const MotionData* TrackingController::RecordOf(const MotionDetector* d) const {
  for (auto& [det, rec] : intervalData_)
    if (det.get() == d) return &rec;
  return nullptr;
}

// Works only from the stopped state; a paused run needs ResumeTracking. The sample window is
// emptied, but the cruising speed and the total distance carry over from the previous run.
void TrackingController::StartTracking() {
  if (!isStopped_) return;
  isPaused_ = false;
  isStopped_ = false;
  timeInInterval_ = 0;
  cruisingTimer_ = 0;
  baselineLogTimer_ = 0;
  cruisingGrace_ = true;
  baselineWindowSpeeds_.clear();
  baselineWindowTimes_.clear();
  const float now = static_cast<float>(world().clock().realtimeSinceStartup);
  for (auto& [d, rec] : intervalData_) d->StartDetector(now);
}

void TrackingController::PauseTracking() {
  if (isPaused_ || isStopped_) return;
  isPaused_ = true;
  cruisingTimer_ = 0;
  cruisingGrace_ = true;
  for (auto& [d, rec] : intervalData_) d->PauseDetector();
}

void TrackingController::ResumeTracking() {
  if (!isPaused_ || isStopped_) return;
  isPaused_ = false;
  // Drops the part of the interval gathered before the pause, so the first merge afterwards covers
  // resumed time only.
  timeInInterval_ = 0;
  for (auto& [d, rec] : intervalData_) d->ResumeDetector();
}

void TrackingController::StopTracking() {
  if (isStopped_) return;
  timeInInterval_ = 0;
  isPaused_ = false;
  isStopped_ = true;
  cruisingTimer_ = 0;
  for (auto& [d, rec] : intervalData_) d->StopDetector();
}

void TrackingController::ResetHistory() {
  for (auto& [d, rec] : intervalData_) d->ResetHistory();
}

void TrackingController::EnableCruising() {
  // Only a real change from disabled to enabled restarts the grace period; repeated calls while
  // enabled do not prolong it.
  if (!cruisingAllowed_) {
    cruisingTimer_ = 0;
    cruisingGrace_ = true;
  }
  cruisingAllowed_ = true;
}

void TrackingController::DisableCruising() {
  cruisingAllowed_ = false;
  cruisingTimer_ = 0;
}

void TrackingController::Update() {
  if (isStopped_ || isPaused_) return;
  const auto& clock = world().clock();
  // Added before the detectors tick, so a merge triggered inside a tick includes this frame.
  timeInInterval_ += clock.deltaTime;
  // A detector may be added or removed while the others tick.
  tickSnapshot_.clear();
  for (auto& [d, rec] : intervalData_) tickSnapshot_.push_back(d);
  const float real = static_cast<float>(clock.realtimeSinceStartup);
  for (auto& d : tickSnapshot_) d->DetectionTick(clock.deltaTime, real);
  // The snapshot's shared pointers keep a detector alive through its own tick even if it is
  // removed meanwhile; clearing releases them.
  tickSnapshot_.clear();
}

void TrackingController::OnMotion(const MotionEventArgs& e) {
  for (auto& [d, rec] : intervalData_) {
    if (d.get() == e.MotionDetector) {
      rec = e.MotionData;
      break;
    }
  }
  HandleIntervalData();
}

void TrackingController::HandleIntervalData() {
  const float ti = timeInInterval_;
  // A merge zeroes the interval, so a second event in the same frame stops here; its record stays
  // stored and counts in the next merge.
  if (ti == 0.0f) return;
  float distanceSum = 0, challengeSum = 0, overallWeight = 0, challengeWeight = 0, steps = 0;
  for (auto& [det, rec] : intervalData_) {
    if (rec.TimeDuration <= 0.02f) continue;
    float d, c;
    if (rec.HasOsSpeed) {
      d = rec.Distance;
      c = rec.OsSpeed * ti;
    } else {
      // Scales the record to this interval: 3 m over 1.5 s in a 0.5 s interval gives 1 m.
      d = c = rec.Distance * ti / rec.TimeDuration;
    }
    const float q = det->ChallengeQuality();
    const float o = det->OverallQuality();
    challengeSum += c * q;
    distanceSum += d * o;
    overallWeight += o;
    challengeWeight += q;
    det->OverallQualityVal = o;
    det->ChallengeQualityVal = q;
    det->Speed = ti < 0.001f ? 0.0f : d / ti;
    det->Distance += d;
    steps = rec.Steps;
  }
  TrackingData data;
  // Weighted mean: 2 m at quality 1 and 4 m at quality 0.5 give 4 / 1.5, about 2.67 m. A zero
  // total weight gives 0 instead of a division by zero.
  data.Distance = overallWeight == 0 ? 0 : distanceSum / overallWeight;
  data.ChallengeDistance = challengeWeight == 0 ? 0 : challengeSum / challengeWeight;
  data.Steps = steps;
  data.TimeDuration = ti;
  const float sample = ti < 0.001f ? 0.0f : data.ChallengeDistance / ti;
  data.CruisingSpeed = UpdateCruisingSpeed(sample, ti);
  // Raised before Speed and Distance change, so a handler reading those fields sees the previous
  // merge's values.
  trackingEvent_.Raise(this, TrackingEventArgs(data));
  Speed = data.ChallengeDistance / ti;
  Distance += data.ChallengeDistance;
  timeInInterval_ = 0;
}

float TrackingController::UpdateCruisingSpeed(float newSpeed, float dt) {
  // During an automatic pause neither the timers nor the window clock advance; the flag makes the
  // first sample afterwards begin a new grace period.
  if (AutopauseHolds()) {
    autopausedSinceLastSample_ = true;
    return cruisingSpeed_;
  }
  if (autopausedSinceLastSample_) {
    autopausedSinceLastSample_ = false;
    if (!cruisingAllowed_) return cruisingSpeed_;
    cruisingTimer_ = 0;
    cruisingGrace_ = true;
  }
  if (!cruisingAllowed_) return cruisingSpeed_;

  cruisingTimer_ += dt;
  // The window clock stands still during grace, so waiting does not age the samples. Outside grace
  // it also advances for samples that are too slow to keep, letting old ones expire.
  if (!cruisingGrace_) {
    freeRunClock_ += dt;
    if (newSpeed >= kBaselineLowCutMs) {
      baselineWindowSpeeds_.push_back(newSpeed);
      baselineWindowTimes_.push_back(freeRunClock_);
    }
  }
  const float window = BaselineWindowS();
  // Times are in ascending order, so expired samples sit at the front. With a 15 s window and the
  // clock at 20, a sample from 4 is dropped and one from 5 stays.
  std::size_t drop = 0;
  while (drop < baselineWindowTimes_.size() && freeRunClock_ - baselineWindowTimes_[drop] > window) ++drop;
  if (drop > 0) {
    // Both vectors lose the same number of entries, since a speed and its time are paired by
    // index.
    baselineWindowSpeeds_.erase(baselineWindowSpeeds_.begin(), baselineWindowSpeeds_.begin() + drop);
    baselineWindowTimes_.erase(baselineWindowTimes_.begin(), baselineWindowTimes_.begin() + drop);
  }

  auto& log = world().log();
  if (cruisingGrace_) {
    if (cruisingTimer_ >= cruisingGracePeriod) {
      cruisingGrace_ = false;
      cruisingTimer_ = 0;
    }
    return cruisingSpeed_;
  }
  const int n = static_cast<int>(baselineWindowSpeeds_.size());
  // The first estimate needs fewer samples and does not wait for the period. Kept samples are at
  // least the low cut, so their median is too, and this branch is not taken again.
  if (cruisingSpeed_ < kBaselineLowCutMs && n >= kBaselineFirstSamples) {
    cruisingSpeed_ = WindowMedian();
    cruisingTimer_ = 0;
    DataCollection::AddCruisingSpeed(cruisingSpeed_);
    DataCollection::AddCruisingSpeedStamp(static_cast<float>(world().clock().time));
    log.Info(platform::Format("[Baseline] Første skøn: {0:F1} km/t ({1} samples)", cruisingSpeed_ * 3.6f, n));
    return cruisingSpeed_;
  }
  const float period = cruisingIntervalPeriod;
  if (cruisingTimer_ >= period) {
    // With too few samples the old estimate stands, yet the timer restarts and the next attempt
    // comes a full period later.
    if (n >= kBaselineMinSamples) {
      cruisingSpeed_ = WindowMedian();
      DataCollection::AddCruisingSpeed(cruisingSpeed_);
      DataCollection::AddCruisingSpeedStamp(static_cast<float>(world().clock().time));
    }
    cruisingTimer_ = 0;
    baselineLogTimer_ += period;
    if (baselineLogTimer_ >= kBaselineLogPeriodS) {
      baselineLogTimer_ = 0;
      log.Info(platform::Format("[Baseline] CruisingSpeed: {0:F1} km/t ({1} samples i vindue)", cruisingSpeed_ * 3.6f, n));
    }
  }
  return cruisingSpeed_;
}

float TrackingController::WindowMedian() {
  // Sorting works on a copy, because reordering the window itself would break its pairing with the
  // times.
  medianScratch_.assign(baselineWindowSpeeds_.begin(), baselineWindowSpeeds_.end());
  return MedianInPlace(medianScratch_);
}

float TrackingController::MedianInPlace(std::vector<float>& values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Takes the upper middle value without averaging: index 2 of five values, index 3 of six.
  return values[static_cast<std::size_t>(static_cast<double>(values.size()) * 0.5)];
}

float TrackingController::Median(std::vector<float> values) { return MedianInPlace(values); }

}  // namespace qor
