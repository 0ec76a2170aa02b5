/*
 * Finds steps as swings in the strength of the accelerometer signal. HandleSample reduces the
 * samples to alternating tops and valleys and commits them to a short and a long list. When an
 * interval is over, DetectionTick has FilterData build mountains, meaning tops between two lows,
 * from the short list and drop the weak ones; those left count as steps. Their number gives a
 * tempo, and getStepDistance turns that into metres using the user's height. Old entries must be
 * dropped before filtering, and the short list is emptied after it.
 */
#include "system/TrackingSystem/MotionDetectors/PedometerMountainMotionDetector.h"

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "platform/text/Format.h"
#include "system/Misc/Configurations.h"

namespace qor {

using platform::World;

namespace {
constexpr std::size_t kListCapacity = 128;

// The length of the vector does not depend on how the phone is turned, so no axis has to be
// chosen.
float Magnitude(const platform::Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
}  // namespace

PedometerMountainMotionDetector::PedometerMountainMotionDetector() {
  // Room is reserved up front to spare allocations while ticking; the lists can still grow beyond
  // it.
  recentPedometerEvents.reserve(kListCapacity);
  olderPedometerEvents.reserve(kListCapacity);
  olderMountainEvents.reserve(kListCapacity);
  fresh_.reserve(kListCapacity);
  magnitudes_.reserve(kListCapacity);
}

void PedometerMountainMotionDetector::CreateDetector() {
  ClearHistory();
  CurrentMovementState = MovementState::Stopped;
  QualityMultiplier = 1;
}

void PedometerMountainMotionDetector::ClearHistory() {
  recentPedometerEvents.clear();
  olderPedometerEvents.clear();
  olderMountainEvents.clear();
  // Makes the next sample open a new search, so a turning point still held from before cannot join
  // the emptied lists.
  firstRecordingSet = false;
}

void PedometerMountainMotionDetector::StartDetector(float r) {
  World& w = World::Current();
  if (auto* acc = w.services().Find<platform::Accelerometer>()) prevAccelerationEvent = Magnitude(acc->acceleration());
  prevAccelerationTime = r;
  // Counting from the start time puts the first record a full interval later.
  timeSinceRecentData = r;
  StepsFound = 0;
  stepSize = stepSizeFemale;
  // Height is read once per start, so a change during a run takes effect at the next start.
  userHeight = static_cast<int>(Configurations::UserHeight());
  w.log().Info("MT: Start Mountian Motion");
}

void PedometerMountainMotionDetector::PauseDetector() { World::Current().log().Info("MT: Pause Mountian Motion"); }
void PedometerMountainMotionDetector::ResumeDetector() { World::Current().log().Info("MT: Resume Mountian Motion"); }

void PedometerMountainMotionDetector::StopDetector() {
  ClearHistory();
  World::Current().log().Info("MT: Stop Mountian Motion");
}

void PedometerMountainMotionDetector::ResetHistory() { ClearHistory(); }

void PedometerMountainMotionDetector::DetectionTick(float /*deltaTime*/, float r) {
  World& w = World::Current();
  if (auto* acc = w.services().Find<platform::Accelerometer>()) {
    const auto& samples = acc->FrameSamples();
    if (samples.empty()) {
      HandleSample(Magnitude(acc->acceleration()), r);
    } else {
      // The frame's samples lie just before r, each at its own step.
      float sum = 0;
      // This clamp must match the one in the loop below, so that the last sample lands on r. With
      // r = 10 and three steps of 0.01 s, the samples get 9.98, 9.99 and 10. The lower bound keeps
      // the times rising.
      for (const auto& s : samples) sum += std::clamp(s.deltaTime, 0.001f, 0.2f);
      float t = r - sum;
      for (const auto& s : samples) {
        // Tests the raw gap, as the clamped one stops at 0.2 s. An extreme stored before a long
        // hole says nothing about the movement after it, so the search restarts; events already
        // committed stay.
        if (s.deltaTime > MaxSampleGapS && firstRecordingSet) {
          w.log().Warning(platform::Format("MT: Mountain: no accelerometer samples for {0:F1} s, swing search restarted",
                                           s.deltaTime));
          firstRecordingSet = false;
        }
        t += std::clamp(s.deltaTime, 0.001f, 0.2f);
        HandleSample(Magnitude(s.acceleration), t);
      }
    }
  }
  if (!(r - TimeBetweenRecentDataSend > timeSinceRecentData)) return;
  // Each interval gets its own search: the next sample sets firstRecordingTime and the starting
  // extremes anew.
  firstRecordingSet = false;
  timeSinceRecentData = r;
  DropOldEvents(r);
  const int n = FilterData();
  StepsFound += n;
  const float b = static_cast<float>(n) * 0.5f;
  // Evens out single intervals. A tempo under tempoCutoff is held up by the previous one, and
  // otherwise the two are averaged: 1.5 then 2 gives 1.75.
  const float tempo = lastTempo > 0.001f ? (b < tempoCutoff ? std::max(lastTempo, b) : (lastTempo + b) / 2) : b;
  // Stores the raw value, not the smoothed one, so a tempo is held up for one interval at most.
  // Counts of 4, 0 and 0 after rest give 2, then 2 if 0 is below the cutoff, then 0.
  lastTempo = b;
  MotionData data;
  data.Distance = getStepDistance(tempo);
  data.TimeDuration = TimeBetweenRecentDataSend;
  Speed = data.Distance / TimeBetweenRecentDataSend;
  Distance = data.Distance;
  SendData(data);
}

// Also sets CurrentMovementState. As tempo is half the step count, tempo * 2 is the number of
// steps, each stepSize times the height long. Above maxWalkThreshold steps grow longer, and the
// extra part reaches its full size when tempo is 1 over the threshold.
float PedometerMountainMotionDetector::getStepDistance(float tempo) {
  float m = 1;
  if (tempo > maxWalkThreshold) {
    CurrentMovementState = MovementState::Running;
    m = runStepMultiplyer + runStepMultiplyerMax * std::clamp(tempo - maxWalkThreshold, 0.0f, 1.0f);
  } else {
    CurrentMovementState = tempo > minStoppedThreshold ? MovementState::Walking : MovementState::Stopped;
  }
  return stepSize * static_cast<float>(userHeight) * tempo * 2 * m;
}

// Both lists get their own copy: the short one lasts until the next FilterData, the long one until
// DropOldEvents finds the event too old. Type changes made in the short list do not reach the long
// one.
void PedometerMountainMotionDetector::Commit(const PedometerEvent& e) {
  recentPedometerEvents.push_back(e);
  olderPedometerEvents.push_back(e);
}

void PedometerMountainMotionDetector::HandleSample(float a, float t) {
  // A NaN or infinity stored as an extreme would spoil the comparisons that follow, so such
  // samples are dropped before they touch any state.
  if (!std::isfinite(a) || !std::isfinite(t)) return;
  if (!firstRecordingSet) {
    firstRecordingTime = t;
    firstRecordingSet = true;
    beginCheckMax = beginCheckMin = a;
    beginCheckMaxTime = beginCheckMinTime = t;
    currPedometerEvent = {};
  }
  // Until the first turning point the direction is unknown, so highest and lowest are both
  // tracked. A fall of more than noiseThreshold from the highest makes that a top and the search
  // turns to valleys; a rise from the lowest works the other way round.
  if (currPedometerEvent.Type == PedometerEventType::None) {
    PedometerEvent first;
    if (a < beginCheckMin) {
      beginCheckMin = a;
      beginCheckMinTime = t;
      if (beginCheckMax - a > noiseThreshold) {
        first = {beginCheckMaxTime, beginCheckMax, PedometerEventType::Top};
        detectingTops = false;
      }
    } else if (a > beginCheckMax) {
      beginCheckMax = a;
      beginCheckMaxTime = t;
      if (a - beginCheckMin > noiseThreshold) {
        first = {beginCheckMinTime, beginCheckMin, PedometerEventType::Valley};
        detectingTops = true;
      }
    }
    // The main search starts from this sample as its first candidate for the opposite extreme.
    prevAccelerationEvent = a;
    prevAccelerationTime = t;
    if (first.Type == PedometerEventType::None) return;
    currPedometerEvent = prevPedometerEvent = first;
    Commit(first);
    pendingListed_ = true;
    return;
  }

  // c is the best extreme so far, and it counts as a turning point only once the signal has moved
  // away from it by more than the noise. With a threshold of 0.1 and a top candidate of 1.5, a
  // sample of 1.45 changes nothing, 1.6 replaces the candidate, and 1.48 then confirms a top of
  // 1.6 at the time it was measured.
  const float c = prevAccelerationEvent;
  PedometerEvent found{prevAccelerationTime, c, PedometerEventType::None};
  if (detectingTops) {
    if (a - c >= -noiseThreshold) {
      if (a >= c) {
        prevAccelerationEvent = a;
        prevAccelerationTime = t;
      }
      return;
    }
    found.Type = PedometerEventType::Top;
  } else {
    if (a - c <= noiseThreshold) {
      if (a <= c) {
        prevAccelerationEvent = a;
        prevAccelerationTime = t;
      }
      return;
    }
    found.Type = PedometerEventType::Valley;
  }
  // The search goes on from this sample.
  prevAccelerationEvent = a;
  prevAccelerationTime = t;
  if (std::fabs(found.Magnitude - currPedometerEvent.Magnitude) <= noiseThreshold) {
    currPedometerEvent = prevPedometerEvent;
    pendingListed_ = true;
    return;
  }
  detectingTops = !detectingTops;
  prevPedometerEvent = currPedometerEvent;
  // A turning point enters the lists when its successor is found, so found waits for now.
  // pendingListed_ prevents a second entry for the first one, which was committed at once.
  if (!pendingListed_) Commit(currPedometerEvent);
  currPedometerEvent = found;
  pendingListed_ = false;
}

// Relies on both lists being in time order: entries are cut from the front up to the first one
// that is young enough. A mountain is judged by its left edge, so with a limit of 6 one centred at
// 6.5 and 1.2 wide starts at 5.9 and goes.
void PedometerMountainMotionDetector::DropOldEvents(float r) {
  const float limit = r - TimeBetweenLongDataSend;
  auto& events = olderPedometerEvents;
  events.erase(events.begin(), std::find_if(events.begin(), events.end(),
                                            [limit](const PedometerEvent& e) { return !(e.Time < limit); }));
  auto& mountains = olderMountainEvents;
  mountains.erase(mountains.begin(), std::find_if(mountains.begin(), mountains.end(), [limit](const Mountain& m) {
                    return !(m.Time - m.Width / 2 < limit);
                  }));
}

void PedometerMountainMotionDetector::ProcessValleys(const PedometerEvent* start, float cutoff) {
  using T = PedometerEventType;
  // Median valley depth over the valleys that follow `start` in the long list.
  magnitudes_.clear();
  const auto& older = olderPedometerEvents;
  std::size_t from = older.size();
  for (std::size_t i = 0; i < older.size(); ++i)
    if (&older[i] == start) from = i + 1;
  for (std::size_t i = from; i < older.size(); ++i) {
    if (older[i].Type != T::Valley) continue;
    float left = -1, right = -1;
    for (std::size_t k = i; k-- > 0;)
      if (older[k].Type == T::Top) {
        left = older[k].Magnitude - older[i].Magnitude;
        break;
      }
    for (std::size_t k = i + 1; k < older.size(); ++k)
      if (older[k].Type == T::Top) {
        right = older[k].Magnitude - older[i].Magnitude;
        break;
      }
    if (left >= 0) magnitudes_.push_back(left);
    if (right >= 0) magnitudes_.push_back(right);
  }
  float median = 0;
  if (!magnitudes_.empty()) {
    std::sort(magnitudes_.begin(), magnitudes_.end());
    const std::size_t n = magnitudes_.size();
    median = n % 2 ? magnitudes_[n / 2] : (magnitudes_[n / 2 - 1] + magnitudes_[n / 2]) / 2;
  }

  auto& recent = recentPedometerEvents;
  for (std::size_t i = 0; i < recent.size();) {
    if (recent[i].Type != T::Valley) {
      ++i;
      continue;
    }
    const PedometerEvent* leftTop = nullptr;
    for (std::size_t k = i; k-- > 0 && !leftTop;)
      if (recent[k].Type == T::Top) leftTop = &recent[k];
    if (!leftTop && start && start->Type == T::Top) leftTop = start;
    bool rightTop = false;
    for (std::size_t k = i + 1; k < recent.size() && !rightTop; ++k) rightTop = recent[k].Type == T::Top;
    if (!leftTop || !rightTop) {
      // A valley without a top on both sides borders a mountain on one side at most. It is kept as
      // a Base, because GenerateMountains still needs it as an edge.
      recent[i].Type = T::Base;
      ++i;
    } else if (leftTop->Magnitude - recent[i].Magnitude < cutoff * median) {
      // The erase moves the next event into slot i, so i does not advance. It also shifts
      // elements, which is why leftTop is looked up again in every round.
      recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void PedometerMountainMotionDetector::GenerateMountains(std::vector<Mountain>& out) const {
  using T = PedometerEventType;
  float firstLeftTime = 0;
  for (std::size_t k = olderPedometerEvents.size(); k-- > 0;)
    if (olderPedometerEvents[k].Type == T::Base) {
      firstLeftTime = olderPedometerEvents[k].Time;
      break;
    }
  float highest = 0;
  bool candidates = false;
  const PedometerEvent* leftBase = nullptr;
  const auto& recent = recentPedometerEvents;
  for (std::size_t i = 0; i < recent.size(); ++i) {
    const PedometerEvent& e = recent[i];
    if (e.Type == T::Top) {
      // Several tops may follow each other once the valley between them is gone; they form one
      // mountain with the highest top.
      highest = candidates ? std::max(highest, e.Magnitude) : e.Magnitude;
      candidates = true;
      continue;
    }
    if (e.Type != T::Valley && e.Type != T::Base) continue;
    if (i > 0 && candidates) {
      const float leftTime = leftBase ? leftBase->Time : firstLeftTime;
      const float leftMagnitude = leftBase ? leftBase->Magnitude : e.Magnitude;
      // A mountain holds its centre time, its height above the mean of its two lows, and its
      // width. Lows of 0.8 at 1.0 s and 1.0 at 1.6 s around a top of 1.6 give centre 1.3, height
      // 0.7 and width 0.6.
      out.push_back({(leftTime + e.Time) / 2, highest - (leftMagnitude + e.Magnitude) / 2, e.Time - leftTime});
      candidates = false;
    }
    // Runs even when no mountain was closed, so the left edge is the low nearest to the next top.
    leftBase = &e;
  }
  // A top with no low after it is still open. It is closed at the nominal end of the interval that
  // began at firstRecordingTime, and its height is measured from the left low alone.
  if (candidates && leftBase) {
    const float right = firstRecordingTime + TimeBetweenRecentDataSend;
    out.push_back({(leftBase->Time + right) / 2, highest - leftBase->Magnitude, right - leftBase->Time});
  }
}

void PedometerMountainMotionDetector::BadMountainRemoval(std::vector<Mountain>& fresh) {
  auto weak = [](float limit) { return [limit](const Mountain& m) { return m.Magnitude < limit; }; };
  auto drop = [&](float limit) {
    // A removed new mountain leaves the 4-s list as well (the new ones are its tail).
    const std::size_t before = fresh.size();
    std::erase_if(fresh, weak(limit));
    const std::size_t tail = olderMountainEvents.size() - before;
    std::erase_if(olderMountainEvents, [&, i = std::size_t{0}](const Mountain& m) mutable {
      return i++ >= tail && m.Magnitude < limit;
    });
  };
  // Runs before the statistics, so mountains under the fixed minimum do not pull the median and
  // maximum down.
  drop(minimumMountainMagnitude);
  magnitudes_.clear();
  for (const Mountain& m : olderMountainEvents)
    if (m.Magnitude >= minimumMountainMagnitude) magnitudes_.push_back(m.Magnitude);
  std::sort(magnitudes_.begin(), magnitudes_.end());
  const std::size_t n = magnitudes_.size();
  float median = 0, maximum = 0;
  if (n > 0) median = n % 2 ? magnitudes_[n / 2] : (magnitudes_[n / 2 - 1] + magnitudes_[n / 2]) / 2;
  // Averaging the three highest keeps one jolt from setting the limit alone: 0.5, 0.6, 0.7 and 2.1
  // give a median of 0.65 and a maximum of about 1.13. With one or two mountains the highest is
  // used. The stricter of the two limits then applies.
  if (n > 2) maximum = (magnitudes_[n - 1] + magnitudes_[n - 2] + magnitudes_[n - 3]) / 3;
  else if (n > 0) maximum = magnitudes_[n - 1];
  drop(std::max(medianMountainPercentageCutoff * median, maximumMountainPercentageCutoff * maximum));
}

// The order matters: the new mountains join the long list before BadMountainRemoval, which expects
// them at its end and compares them with earlier ones. Clearing the short list last keeps an event
// from being counted in two intervals. Nothing here changes olderPedometerEvents, so start stays
// valid.
int PedometerMountainMotionDetector::FilterData() {
  const PedometerEvent* start = olderPedometerEvents.empty() ? nullptr : &olderPedometerEvents.back();
  ProcessValleys(start, valleyCutoffPercentage);
  fresh_.clear();
  GenerateMountains(fresh_);
  olderMountainEvents.insert(olderMountainEvents.end(), fresh_.begin(), fresh_.end());
  BadMountainRemoval(fresh_);
  recentPedometerEvents.clear();
  return static_cast<int>(fresh_.size());
}

}  // namespace qor
