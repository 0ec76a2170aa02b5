/*
 * Estimates the pupil's speed in five parallel ways and lets one of them be the active answer.
 * Tick first turns accelerometer samples into own step times, then refreshes the five speeds: on
 * Android from the own steps and the phone's step counter and detector, elsewhere from the own
 * steps combined with distance packets. The steps and packets arrive between ticks through their
 * own calls and wait in one shared State, which the static methods read and write. Reset clears
 * the measurements but keeps the chosen mode and its settings. Speeds are in metres per second and
 * become km/h only in the log line.
 */
#include "system/TrackingSystem/SpeedModes.h"

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/Shared/PauseQuery.h"

namespace qor {

using platform::Format;
using platform::World;

SpeedModes::State::State() {
  // Without device facts: the Android build. Other platforms run the packet-based modes.
  if (auto* device = World::Current().services().Find<platform::DeviceInfo>()) IsAndroid = device->IsAndroid();
  // Works on this object directly, because it is still being constructed and state() is what hands
  // out the finished one.
  UseTables(*this);
}

// Slot 0 is unused in every table, so a mode number 1 to 5 indexes directly. keyIndex holds
// positions in KeySteps, not values: on Android mode 1 starts at position 2, which is 4 s, and
// mode 4 at position 2, which is 100 %. A shortened KeySteps row needs its keyIndex checked too,
// since Key reads the position without a range test.
void SpeedModes::UseTables(State& s) {
  if (s.IsAndroid) {
    s.Names = {"", "Tæller", "Detektor", "Egne", "Egne kurve", "Hybrid"};
    s.KeyNames = {"", "Vindue", "Vindue", "Kadence over", "Skridtlængde", "Glat"};
    s.KeyUnits = {"", "s", "s", "skridt", "%", "s"};
    s.KeySteps[1] = {2, 3, 4, 6, 8};
    s.KeySteps[2] = {2, 3, 4, 6, 8};
    s.KeySteps[3] = {2, 3, 4, 6, 8, 12};
    s.KeySteps[4] = {80, 90, 100, 110, 120};
    s.KeySteps[5] = {1, 1.5f, 2, 3, 4, 6};
    s.keyIndex = {0, 2, 1, 2, 2, 2};
    s.active = 4;
    return;
  }
  // With these start positions mode 3 averages over 8 s (position 3), mode 4 allows 20 % and mode
  // 5 smooths over 2 s.
  s.Names = {"", "3", "3+", "4+", "4+ loft", "4+ glat"};
  s.KeyNames = {"", "Kadence over", "Kadence over", "Vindue", "Loft", "Glat"};
  s.KeyUnits = {"", "skridt", "skridt", "s", "%", "s"};
  s.KeySteps[1] = {2, 3, 4, 6, 8, 12};
  s.KeySteps[2] = {2, 3, 4, 6, 8, 12};
  s.KeySteps[3] = {4, 5, 6, 8, 10, 12, 16};
  s.KeySteps[4] = {10, 15, 20, 25, 30, 40};
  s.KeySteps[5] = {1, 1.5f, 2, 3, 4, 6};
  s.keyIndex = {0, 2, 2, 3, 2, 2};
  s.active = 3;
}

SpeedModes::State& SpeedModes::state() { return World::Current().Static<State>(); }

// Steps are searched first, so that the cadence computed in the same tick already includes the
// steps of this frame.
void SpeedModes::Tick(float now) {
  FindSteps(now);
  if (state().IsAndroid) TickAndroid(now);
  else TickPackets(now);
}

// The mode, the key positions, the baseline position and the platform tables survive. A time of -1
// means "none yet": the packet checks and the smoothing test for a negative value before they use
// it as an earlier moment.
void SpeedModes::Reset() {
  State& s = state();
  s.stepTimes.clear();
  s.counterTimes.clear();
  s.detectorTimes.clear();
  s.AndroidCounterTotal = 0;
  s.AndroidDetectorTotal = 0;
  s.OwnSteps = 0;
  s.Speed.fill(0);
  s.Cadence = 0;
  s.Stride = 0;
  s.lastTickTime = -1;
  s.peakAvg = 0.5f;
  s.inPeak = false;
  s.slow = 1;
  s.fast = 0;
  s.lastStepTime = -10;
  s.peakMax = 0;
  s.peakTime = 0;
  s.packets.clear();
  s.packetsCad.clear();
  s.packetsHK.clear();
  s.lastPacketTime = s.lastKeptTime = s.lastCadKeptTime = s.lastHKKeptTime = s.lastHKPacketTime = -1;
  s.stepsAtLastKept = s.stepsAtLastCadKept = s.stepsAtLastHKKept = s.stepsAtLastPacket = 0;
  s.CurveA = s.CurveB = s.StrideHK = s.AppleLevel = s.base3 = 0;
  s.LastPacketGapS = 0;
  s.LastBridged = false;
  s.LastRefused = false;
}

// The total counts the steps as reported, while AddSteps spreads them over time for the window
// speed and forgets old ones. Zero or negative n changes neither.
void SpeedModes::AndroidCounterSteps(int n, float now) {
  State& s = state();
  AddSteps(s.counterTimes, n, now);
  if (n > 0) s.AndroidCounterTotal += n;
}

void SpeedModes::AndroidDetectorSteps(int n, float now) {
  State& s = state();
  AddSteps(s.detectorTimes, n, now);
  if (n > 0) s.AndroidDetectorTotal += n;
}

float SpeedModes::Current() {
  const State& s = state();
  return s.Speed[s.active];
}
int SpeedModes::Active() { return state().active; }

bool SpeedModes::HasKey(int mode) { return mode >= 1 && mode <= Count && !state().KeySteps[mode].empty(); }

float SpeedModes::Key(int mode) { return Key(state(), mode); }

float SpeedModes::Key(const State& s, int mode) {
  if (mode < 1 || mode > Count || s.KeySteps[mode].empty()) return 0;
  return s.KeySteps[mode][static_cast<std::size_t>(s.keyIndex[mode])];
}

// No speed has to be rebuilt on a change: each tick computes all five, so the new mode has its
// value at once. An unknown mode or the one already active is ignored without a log line.
void SpeedModes::Select(int mode) {
  State& s = state();
  if (mode < 1 || mode > Count || mode == s.active) return;
  s.active = mode;
  std::string line = Format("[Fart] Setting {0} valgt ({1})", mode, s.Names[mode]);
  if (HasKey(mode)) line += Format(", {0} {1:0.#} {2}", s.KeyNames[mode], Key(mode), s.KeyUnits[mode]);
  World::Current().log().Info(line);
  try { QorTrace::Note("speedmode", std::to_string(mode)); } catch (...) {}  // a failure of the note is ignored
}

// Moves by positions and stops at the ends: Android mode 1 at 4 s goes to 6 s with direction 1,
// and to 8 s with direction 5. The clamp is what keeps keyIndex valid for Key.
void SpeedModes::TurnKey(int mode, int direction) {
  if (!HasKey(mode)) return;
  State& s = state();
  const int last = static_cast<int>(s.KeySteps[mode].size()) - 1;
  s.keyIndex[mode] = std::clamp(s.keyIndex[mode] + direction, 0, last);
  World::Current().log().Info(
      Format("[Fart] Setting {0}: {1} {2:0.#} {3}", mode, s.KeyNames[mode], Key(mode), s.KeyUnits[mode]));
}

float SpeedModes::BaselineWindowS() {
  const State& s = state();
  return s.BaselineSteps[s.baselineIndex];
}

void SpeedModes::TurnBaseline(int direction) {
  State& s = state();
  s.baselineIndex = std::clamp(s.baselineIndex + direction, 0, static_cast<int>(s.BaselineSteps.size()) - 1);
  World::Current().log().Info(Format("[Fart] Baseline-vindue {0:F0} s", BaselineWindowS()));
}

// The automatic pause holds, or the pupil paused by hand (AutopauseSystem.IsPaused, IsManuallyPaused).
bool SpeedModes::Paused() { return PauseQuery::IsGameplayPaused(); }

// The two parameters are printed only on the packet path; the Android line ends with its own
// counters instead.
std::string SpeedModes::LogLine(int appleSteps, float currentPaceMps) {
  const State& s = state();
  std::string line = Format("[Fart] aktiv {0} |", s.active);
  for (int i = 1; i <= Count; ++i) line += Format(" {0}:{1:F1}", i, s.Speed[i] * 3.6f);
  if (!s.IsAndroid) {
    line += Format(" km/t | kadence {0:F0}/min | skridtl {1:F2} m | kurve {2:F2}+{3:F2}k | HK-skridtl {4:F2} m",
                   s.Cadence * 60, s.Stride, s.CurveA, s.CurveB, s.StrideHK);
    line += Format(" | Apple-niveau {0:F1} | egne skridt {1} | Apple-skridt {2} | CurrentPace ", s.AppleLevel * 3.6f,
                   s.OwnSteps, appleSteps);
    line += currentPaceMps > 0 ? Format("{0:F1}", currentPaceMps * 3.6f) : std::string("-");
    return line;
  }
  line += Format(" km/t | kadence {0:F0}/min | egne skridt {1} | tæller {2} | detektor {3} | skridtl(kurve) {4:F2} m",
                 s.Cadence * 60, s.OwnSteps, s.AndroidCounterTotal, s.AndroidDetectorTotal, CadenceStride(s.Cadence));
  return line;
}

float SpeedModes::Cadence() { return state().Cadence; }
float SpeedModes::Stride() { return state().Stride; }
int SpeedModes::OwnSteps() { return state().OwnSteps; }
int SpeedModes::AndroidCounterTotal() { return state().AndroidCounterTotal; }
int SpeedModes::AndroidDetectorTotal() { return state().AndroidDetectorTotal; }
float SpeedModes::SpeedOf(int mode) { return mode >= 1 && mode <= Count ? state().Speed[mode] : 0; }
bool SpeedModes::IsAndroid() { return state().IsAndroid; }
float SpeedModes::LastPacketGapS() { return state().LastPacketGapS; }
bool SpeedModes::LastBridged() { return state().LastBridged; }
bool SpeedModes::LastRefused() { return state().LastRefused; }
float SpeedModes::CurveA() { return state().CurveA; }
float SpeedModes::CurveB() { return state().CurveB; }
float SpeedModes::StrideHK() { return state().StrideHK; }
float SpeedModes::AppleLevel() { return state().AppleLevel; }
// Returns a reference into the shared state. A mode out of range gets slot 0 rather than an
// invalid index.
const std::string& SpeedModes::Name(int mode) { return state().Names[mode >= 1 && mode <= Count ? mode : 0]; }

void SpeedModes::Feed(float g, float dt, float t) { Feed(state(), g, dt, t); }

// Finds steps as peaks in the magnitude g. slow follows g with a time constant of about 1 s and so
// holds the gravity level; fast is the rest, smoothed over about 0.04 s. With dt 0.02 their gains
// are 0.02 and 0.5. The min calls cap each gain at 1, so a long dt cannot overshoot the target.
void SpeedModes::Feed(State& s, float g, float dt, float t) {
  s.peakAvg -= std::min(dt * 0.25f, 1.0f) * (s.peakAvg - MinPeakG);
  s.slow += std::min(dt, 1.0f) * (g - s.slow);
  s.fast += std::min(dt / 0.04f, 1.0f) * (g - s.slow - s.fast);
  // The threshold follows the usual peak height, so that weak and strong movers are both caught,
  // and MinPeakG keeps it above noise. peakAvg sinks towards MinPeakG between peaks, which lets
  // the search adapt when the movement gets softer.
  const float h = std::max(s.peakAvg * 0.45f, MinPeakG);
  if (!s.inPeak) {
    if (s.fast > h) {
      s.peakMax = s.fast;
      s.peakTime = t;
      s.inPeak = true;
    }
    return;
  }
  if (s.fast > s.peakMax) {
    s.peakMax = s.fast;
    s.peakTime = t;
  }
  // A peak ends well below the level where it began: with h 0.45 it opens above 0.45 and closes
  // below 0.18. Without this distance, ripple around one threshold would split a peak into several
  // steps.
  if (s.fast < h * 0.4f) {
    s.inPeak = false;
    // The step gets the time of the highest point, not of the fall that confirms it, which keeps
    // stepTimes in rising order for the searches. A peak too close to the last step is not
    // counted, yet it still adjusts peakAvg below.
    if (s.peakTime - s.lastStepTime >= MinStepGapS) {
      if (s.stepTimes.size() == MaxStepTimes) s.stepTimes.pop_front();
      s.stepTimes.push_back(s.peakTime);
      s.lastStepTime = s.peakTime;
      s.OwnSteps += 1;
    }
    s.peakAvg += (s.peakMax - s.peakAvg) * 0.2f;
  }
}

void SpeedModes::FindSteps(float now) {
  World& world = World::Current();
  auto* acc = world.services().Find<platform::Accelerometer>();
  if (!acc) return;
  State& st = state();
  const auto& samples = acc->FrameSamples();
  if (samples.empty()) {
    const platform::Vector3 a = acc->acceleration();
    const float dt = std::clamp(world.clock().unscaledDeltaTime, 0.001f, 0.2f);
    Feed(st, std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), dt, now);
    return;
  }
  float sum = 0;
  for (const auto& s : samples) sum += s.deltaTime;
  // Sample times are rebuilt backwards from the frame time: three samples of 0.01 s at now = 5 get
  // 4.98, 4.99 and 5.00. The sum uses the raw intervals; only the filter step in Feed gets the
  // clamped one.
  float t = now - sum;
  for (const auto& s : samples) {
    t += s.deltaTime;
    const auto& a = s.acceleration;
    Feed(st, std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), std::clamp(s.deltaTime, 0.001f, 0.2f), t);
  }
}

float SpeedModes::CadenceOver(int n, float now) { return CadenceOver(state(), n, now); }

// Steps per second over the last n intervals, or over fewer when the list is short. Step times
// 1.0, 1.5, 2.0, 2.5 and 3.0 with n = 4 give 4 / 2.0 = 2. A span of 0.1 s or less counts as no
// rate.
float SpeedModes::CadenceOver(const State& s, int n, float now) {
  const int np = std::max(n, 1);
  const int i = static_cast<int>(s.stepTimes.size()) - 1;
  float rate = 0;
  if (i >= 1) {
    const float span = s.stepTimes[static_cast<std::size_t>(i)] - s.stepTimes[static_cast<std::size_t>(std::max(i - np, 0))];
    rate = span > 0.1f ? static_cast<float>(std::min(i, np)) / span : 0;
  }
  const float e = now - s.lastStepTime;
  if (e > StopAfterS) return 0;
  // When the next step is overdue the rate sinks with the waiting time instead of standing still:
  // at 2 steps per second a step is due after 0.5 s, so 1 s of silence gives 1. Past StopAfterS it
  // is zero.
  if (rate > 0 && e > 1 / rate) return 1 / e;
  return rate;
}

// Stride in metres for a cadence in steps per second. Both lines give 0.9 m at 2.5, so the speed
// does not jump there; a change to one line needs the other to follow. Examples: 2 gives 0.79 m, 3
// gives 1.35 m.
float SpeedModes::CadenceStride(float c) {
  const float stride = c <= 2.5f ? 0.22f * c + 0.35f : 0.9f * (c - 2.5f) + 0.9f;
  return std::clamp(stride, 0.5f, 2.4f);
}

// The phone reports steps in batches, so they are spread evenly from the last known step up to
// now. Three steps at 10 s after a last one at 8.5 s land at 9, 9.5 and 10. An empty list assumes
// a span of 1 s.
void SpeedModes::AddSteps(platform::RingQueue<float>& list, int n, float now) {
  if (n <= 0) return;
  const float last = list.empty() ? now - 1 : list.back();
  const float span = std::clamp(now - last, 0.2f, 5.0f);
  for (int k = 1; k <= n; ++k) list.push_back(now - span + span * static_cast<float>(k) / static_cast<float>(n));
  while (!list.empty() && now - list.front() > OsStepsKeepS) list.pop_front();
}

// Counts back from the newest step and stops at the first one outside the window. Eight steps in 4
// s are 2 per second, with a stride of 0.79 m, thus 1.58 m/s.
float SpeedModes::WindowSpeedCurve(const platform::RingQueue<float>& list, float window, float now) {
  int count = 0;
  for (std::size_t i = list.size(); i-- > 0 && now - list[i] <= window;) ++count;
  const float rate = static_cast<float>(count) / std::max(window, 0.5f);
  return rate * CadenceStride(rate);
}

void SpeedModes::TickAndroid(float now) {
  State& s = state();
  const bool paused = Paused();
  s.Cadence = CadenceOver(s, 4, now);
  s.Stride = AndroidStrideM;
  s.Speed[1] = WindowSpeedCurve(s.counterTimes, Key(s, 1), now);
  s.Speed[2] = WindowSpeedCurve(s.detectorTimes, Key(s, 2), now);
  const float c = CadenceOver(s, static_cast<int>(platform::RoundHalfEven(Key(s, 3))), now);
  s.Speed[3] = c * AndroidStrideM;
  s.Speed[4] = c * CadenceStride(c) * Key(s, 4) / 100;
  // Mode 5 follows the phone's detector while it is reporting, and falls back to mode 4, built on
  // own steps, when the detector has gone quiet.
  const bool detectorRecent = !s.detectorTimes.empty() && now - s.detectorTimes.back() < HybridDetectorRecentS;
  const float h = detectorRecent ? s.Speed[2] : s.Speed[4];
  const float l = s.lastTickTime < 0 ? 0 : std::clamp(now - s.lastTickTime, 0.0f, 1.0f);
  s.lastTickTime = now;
  // An exponential approach never quite reaches zero, so a remainder below 0.05 m/s is cut off.
  // With a key of 2 s, one second closes about 39 % of the difference. The first tick has no
  // earlier time, so l is 0 and nothing moves.
  if (h <= 0 && s.Speed[5] < 0.05f) s.Speed[5] = 0;
  else s.Speed[5] += (h - s.Speed[5]) * (1 - std::exp(-l / Key(s, 5)));
  // During a pause without own steps the smoothed speed would otherwise fade out slowly instead of
  // stopping.
  if (paused && s.Cadence <= 0) {
    s.Speed[3] = 0;
    s.Speed[4] = 0;
    s.Speed[5] = 0;
  }
}

}  // namespace qor

// ---- The packet path -------------------------------------------------------------------

namespace qor {

// Counts steps from a up to but not including b, so a step on the border of two adjoining packets
// belongs to one of them only. Steps at 1.0, 1.5 and 2.0 give 2 between 1.0 and 2.0.
int SpeedModes::StepsBetween(float a, float b) {
  const auto& times = state().stepTimes;
  // The step times are in order: the first index at or after a given time, by bisection.
  auto firstAtOrAfter = [&times](float t) {
    std::size_t lo = 0, hi = times.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (times[mid] < t) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  if (!(b > a)) return 0;
  return static_cast<int>(firstAtOrAfter(b) - firstAtOrAfter(a));
}

// A packet that cannot be true is refused with a warning; `previous` is the time of the last
// packet of its kind (< 0: none yet). The implied speed is taken over at least a second: the
// pedometer's own reports are no finer than that. Indoor-run data may come in a batch, so
// for them `sameTime` allows a packet at the time of the previous one.
bool SpeedModes::Refused(const char* kind, float metres, float now, float previous, bool sameTime) {
  const char* reason = nullptr;
  // Must come first: comparisons with NaN are false, so the tests below would let such a packet
  // through. For the speed test, 5 m after 0.2 s counts as 5 m/s, not 25.
  if (!std::isfinite(metres) || !std::isfinite(now)) reason = "not a number";
  else if (metres < 0) reason = "negative distance";
  else if (previous >= 0 && now < previous) reason = "out of order";
  else if (previous >= 0 && now == previous && !sameTime) reason = "no time since the previous packet";
  else if (previous >= 0 && metres / std::max(now - previous, 1.0f) > MaxPacketMps) reason = "impossible speed";
  if (!reason) return false;
  World::Current().log().Warning(Format("[Fart] {0} packet refused ({1}): {2} m at {3} s, previous at {4} s", kind,
                                        reason, metres, now, previous));
  return true;
}

void SpeedModes::DropOld(platform::RingQueue<Packet>& list, float now) {
  while (!list.empty() && now - list.front().T1 > PacketKeepS) list.pop_front();
}

// Sets the moment and step count from which the next packet is measured. It belongs before the
// first ApplePacket after a Reset, otherwise that packet's span starts at the marker -1. The
// indoor-run reference is set only when it has none, so a running series is not cut.
void SpeedModes::AppleReference(float now) {
  State& s = state();
  if (!std::isfinite(now)) return;
  s.lastKeptTime = s.lastCadKeptTime = s.lastPacketTime = now;
  s.stepsAtLastKept = s.stepsAtLastCadKept = s.stepsAtLastPacket = s.OwnSteps;
  if (s.lastHKKeptTime < 0) {
    s.lastHKKeptTime = now;
    s.stepsAtLastHKKept = s.OwnSteps;
  }
}

// Feeds two lists. packetsCad takes each accepted packet, even a tiny one, unless paused or
// bridged, with steps counted in a window shifted back by AppleLagS. packets merges short ones
// into the next span and serves the stride and the curve. Returns true when the packet entered
// packets.
bool SpeedModes::ApplePacket(float metres, float now) {
  State& s = state();
  s.LastRefused = Refused("Apple", metres, now, s.lastPacketTime, false);
  if (s.LastRefused) return false;
  const float previous = s.lastPacketTime;
  s.lastPacketTime = now;
  s.LastPacketGapS = std::max(now - previous, 0.05f);
  const bool paused = Paused();
  const int own = StepsBetween(previous - AppleLagS, now - AppleLagS);
  // Bridged means the own steps promise at least twice the reported distance: with a stride of 0.9
  // m and 6 steps, 5.4 m is expected and anything under 2.7 m is flagged. Such a packet stays out
  // of packetsCad, where it would pull the level down.
  s.LastBridged = !paused && s.Stride > 0 && own > 2 && metres < s.Stride * static_cast<float>(own) * 0.5f;
  s.stepsAtLastPacket = s.OwnSteps;
  if (previous > 0 && !s.LastBridged && !paused) {
    s.packetsCad.push_back({previous, now, metres, own});
    DropOld(s.packetsCad, now);
  }
  if (!paused && metres < MinPacketM) return false;  // its time goes to the next packet

  s.packets.push_back({s.lastKeptTime, now, metres, s.OwnSteps - s.stepsAtLastKept});
  s.lastKeptTime = now;
  s.stepsAtLastKept = s.OwnSteps;
  DropOld(s.packets, now);
  // A pause still stores the packet and moves the reference, so the time afterwards starts fresh,
  // but teaches nothing about the stride.
  if (paused) return true;

  int steps = 0;
  float sum = 0;
  for (std::size_t i = s.packets.size(); i-- > 0 && now - s.packets[i].T1 <= StrideWindowS;) {
    steps += s.packets[i].Steps;
    sum += s.packets[i].D;
  }
  // Needs at least 8 steps and 8 metres in the window; until then the earlier stride stays in
  // force.
  if (steps > 7 && sum >= 8) s.Stride = sum / static_cast<float>(steps);
  FitCurve(now);
  return true;
}

// Fits stride = CurveA + CurveB * cadence by least squares, each packet weighted by its steps n.
// Since n times the stride is the distance, the weighted stride sum is simply the metres. Too
// little data leaves the earlier curve untouched.
void SpeedModes::FitCurve(float now) {
  State& s = state();
  double sn = 0, snx = 0, snx2 = 0, sny = 0, snxy = 0;
  int used = 0;
  for (std::size_t i = s.packets.size(); i-- > 0;) {
    const Packet& p = s.packets[i];
    if (now - p.T1 > CurveWindowS) break;
    const float d = p.T1 - p.T0;
    const int n = StepsBetween(p.T0 - AppleLagS, p.T1 - AppleLagS);
    if (d < 1 || n <= 2 || p.D < 0.5f) continue;
    const double x = n / static_cast<double>(d), y = p.D / static_cast<double>(n);
    sn += n;
    snx += n * x;
    snx2 += n * x * x;
    sny += p.D;
    snxy += n * x * y;
    ++used;
  }
  if (sn < 8 || sny < 8) return;
  // A slope needs at least six packets and a cadence spread of about 0.1 steps per second;
  // otherwise the curve is flat at the mean stride. CurveA is derived after the slope is clamped,
  // so the line still passes through the mean: cadence 2.5, stride 0.9 and slope 0.2 give 0.4.
  if (used > 5) {
    const double mean = snx / sn;
    const double variance = snx2 / sn - mean * mean;
    if (variance >= 0.01) {
      const double b = std::clamp((snxy / sn - mean * sny / sn) / variance, 0.0, 1.0);
      s.CurveB = static_cast<float>(b);
      s.CurveA = static_cast<float>(sny / sn - mean * b);
      return;
    }
  }
  s.CurveA = static_cast<float>(sny / sn);
  s.CurveB = 0;
}

float SpeedModes::CurveStride(float c) {
  const State& s = state();
  if (s.CurveA == 0 && s.CurveB == 0) return 0;
  const float line = s.CurveA + s.CurveB * c;
  const float reference = s.Stride > 0 ? s.Stride : line;
  if (!(reference > 0)) return 0;
  return std::clamp(line, 0.7f * reference, 1.4f * reference);
}

// The window ends at the newest packet, not at now, so the level holds while packets are late.
// Whole packets are taken: a 6 s window over 2.5 s packets averages 7.5 s.
float SpeedModes::AppleWindow(const platform::RingQueue<Packet>& list, float window, float hold) {
  if (list.empty()) return hold;
  const float t1 = list.back().T1;
  float t0 = t1, sum = 0;
  for (std::size_t i = list.size(); i-- > 0;) {
    sum += list[i].D;
    t0 = list[i].T0;
    if (t1 - t0 >= window) break;
  }
  return sum / std::max(t1 - t0, 0.5f);
}

// Adds up the packets' own durations instead of last minus first time, because paused and bridged
// packets leave holes in this list. When it returns hold, cadence is 0 and the caller applies no
// cadence correction.
float SpeedModes::HealthyLevel(float window, float hold, float& cadence) {
  const auto& list = state().packetsCad;
  cadence = 0;
  if (list.empty() || window <= 0) return hold;
  float duration = 0, metres = 0;
  int steps = 0;
  for (std::size_t i = list.size(); i-- > 0 && duration < window;) {
    duration += list[i].T1 - list[i].T0;
    steps += list[i].Steps;
    metres += list[i].D;
  }
  if (duration < 0.5f) return hold;
  cadence = static_cast<float>(steps) / duration;
  return metres / duration;
}

// The order matters: mode 3 can fall back to mode 1, and modes 4 and 5 start from mode 3, so each
// must be computed after its source.
void SpeedModes::TickPackets(float now) {
  State& s = state();
  const bool paused = Paused();
  // No own step for a while outside a pause: the phone's movement is then no basis for a cadence,
  // and modes 1 and 2 turn to the packets.
  const bool lost = !paused && now - s.lastStepTime > OwnStepsLostS;
  s.Cadence = CadenceOver(s, 4, now);
  s.AppleLevel = AppleWindow(s.packets, AppleLevelWindowS, s.AppleLevel);
  const bool recent = !s.packetsCad.empty() && now - s.packetsCad.back().T1 < RecentPacketS;
  float pc = 0;
  s.base3 = HealthyLevel(Key(s, 3), s.base3, pc);
  auto cadenceOverKey = [&](int mode) {
    return CadenceOver(s, static_cast<int>(platform::RoundHalfEven(Key(s, mode))), now);
  };

  const float e = cadenceOverKey(1);
  // When no branch applies, the previous speed stands until steps return, the loss limit is
  // reached or a pause begins.
  if (lost || s.Stride <= 0) s.Speed[1] = s.AppleLevel;
  else if (e > 0) s.Speed[1] = e * s.Stride;
  else if (paused) s.Speed[1] = 0;

  const float c = cadenceOverKey(2);
  const float l = CurveStride(c);
  if (paused && c <= 0) s.Speed[2] = 0;
  else if (l <= 0) s.Speed[2] = s.AppleLevel;
  else if (lost) s.Speed[2] = recent ? s.base3 : 0;
  else if (c > 0) s.Speed[2] = c * l;

  // Corrects the lagging packet level with the present cadence: 3.0 now against 2.5 in the packets
  // gives 1.2, so 3 m/s becomes 3.6. Without a cadence on either side the factor is 1, not 0.
  const float ratio = s.Cadence > 0 && pc > 0.3f ? std::clamp(s.Cadence / pc, 0.5f, 2.2f) : 1.0f;
  if (paused && s.Cadence <= 0) s.Speed[3] = 0;
  else if (recent) s.Speed[3] = ratio * s.base3;
  else s.Speed[3] = s.Speed[1];

  s.Speed[4] = s.Speed[3];
  // Keeps mode 3 near cadence times stride: with 20 % and 2.5 m/s of its own the result stays
  // between 2 and 3.
  if (recent && s.Cadence > 0 && s.Stride > 0) {
    const float k = Key(s, 4) / 100;
    const float own = s.Cadence * s.Stride;
    s.Speed[4] = std::clamp(s.Speed[4], (1 - k) * own, (1 + k) * own);
  }

  const float dt = s.lastTickTime < 0 ? 0 : std::clamp(now - s.lastTickTime, 0.0f, 1.0f);
  s.lastTickTime = now;
  // Stops at once with mode 3 and starts at its full value, so only changes between two moving
  // speeds are smoothed.
  if (s.Speed[3] <= 0) s.Speed[5] = 0;
  else if (s.Speed[5] <= 0) s.Speed[5] = s.Speed[3];
  else s.Speed[5] += (s.Speed[3] - s.Speed[5]) * (1 - std::exp(-dt / Key(s, 5)));
}

void SpeedModes::IndoorRunPacket(float metres, float now) {
  State& s = state();
  if (Refused("indoor-run", metres, now, s.lastHKPacketTime, true)) return;
  s.lastHKPacketTime = now;
  // The first packet only sets the starting point, since the time its metres cover is unknown.
  if (s.lastHKKeptTime < 0) {
    s.lastHKKeptTime = now;
    s.stepsAtLastHKKept = s.OwnSteps;
    return;
  }
  const bool paused = Paused();
  if (!paused && metres < MinPacketM) return;
  s.packetsHK.push_back({s.lastHKKeptTime, now, metres, s.OwnSteps - s.stepsAtLastHKKept});
  s.lastHKKeptTime = now;
  s.stepsAtLastHKKept = s.OwnSteps;
  DropOld(s.packetsHK, now);
  if (paused) return;
  int steps = 0;
  float sum = 0;
  for (std::size_t i = s.packetsHK.size(); i-- > 0 && now - s.packetsHK[i].T1 <= StrideWindowS;) {
    steps += s.packetsHK[i].Steps;
    sum += s.packetsHK[i].D;
  }
  // Same demand of 8 steps and 8 metres as for Stride. The result is kept apart: none of the five
  // modes reads it.
  if (steps > 7 && sum >= 8) s.StrideHK = sum / static_cast<float>(steps);
}

}  // namespace qor
