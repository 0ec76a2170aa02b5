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
  // The Android build; other platforms run the packet-based modes.
  if (auto* device = World::Current().services().Find<platform::DeviceInfo>())
    IsAndroid = device->platform != platform::PlatformKind::IPhone;
  Names = {"", "Tæller", "Detektor", "Egne", "Egne kurve", "Hybrid"};
  KeyNames = {"", "Vindue", "Vindue", "Kadence over", "Skridtlængde", "Glat"};
  KeyUnits = {"", "s", "s", "skridt", "%", "s"};
  KeySteps[1] = {2, 3, 4, 6, 8};
  KeySteps[2] = {2, 3, 4, 6, 8};
  KeySteps[3] = {2, 3, 4, 6, 8, 12};
  KeySteps[4] = {80, 90, 100, 110, 120};
  KeySteps[5] = {1, 1.5f, 2, 3, 4, 6};
  keyIndex = {0, 2, 1, 2, 2, 2};
  active = IsAndroid ? 4 : 3;
}

SpeedModes::State& SpeedModes::state() { return World::Current().Static<State>(); }

void SpeedModes::Tick(float now) {
  FindSteps(now);
  if (state().IsAndroid) TickAndroid(now);
  // Other platforms: the packet-based modes (distance packets of the pedometer bridge).
}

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
}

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

void SpeedModes::Select(int mode) {
  State& s = state();
  if (mode < 1 || mode > Count || mode == s.active) return;
  s.active = mode;
  std::string line = Format("[Fart] Setting {0} valgt ({1})", mode, s.Names[mode]);
  if (HasKey(mode)) line += Format(", {0} {1:0.#} {2}", s.KeyNames[mode], Key(mode), s.KeyUnits[mode]);
  World::Current().log().Info(line);
  try { QorTrace::Note("speedmode", std::to_string(mode)); } catch (...) {}  // a failure of the note is ignored
}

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

std::string SpeedModes::LogLine(int /*appleSteps*/, float /*currentPaceMps*/) {
  const State& s = state();
  std::string line = Format("[Fart] aktiv {0} |", s.active);
  for (int i = 1; i <= Count; ++i) line += Format(" {0}:{1:F1}", i, s.Speed[i] * 3.6f);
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
const std::string& SpeedModes::Name(int mode) { return state().Names[mode >= 1 && mode <= Count ? mode : 0]; }

void SpeedModes::Feed(float g, float dt, float t) { Feed(state(), g, dt, t); }

void SpeedModes::Feed(State& s, float g, float dt, float t) {
  s.peakAvg -= std::min(dt * 0.25f, 1.0f) * (s.peakAvg - MinPeakG);
  s.slow += std::min(dt, 1.0f) * (g - s.slow);
  s.fast += std::min(dt / 0.04f, 1.0f) * (g - s.slow - s.fast);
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
  if (s.fast < h * 0.4f) {
    s.inPeak = false;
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
  float t = now - sum;
  for (const auto& s : samples) {
    t += s.deltaTime;
    const auto& a = s.acceleration;
    Feed(st, std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), std::clamp(s.deltaTime, 0.001f, 0.2f), t);
  }
}

float SpeedModes::CadenceOver(int n, float now) { return CadenceOver(state(), n, now); }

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
  if (rate > 0 && e > 1 / rate) return 1 / e;
  return rate;
}

float SpeedModes::CadenceStride(float c) {
  const float stride = c <= 2.5f ? 0.22f * c + 0.35f : 0.9f * (c - 2.5f) + 0.9f;
  return std::clamp(stride, 0.5f, 2.4f);
}

void SpeedModes::AddSteps(platform::RingQueue<float>& list, int n, float now) {
  if (n <= 0) return;
  const float last = list.empty() ? now - 1 : list.back();
  const float span = std::clamp(now - last, 0.2f, 5.0f);
  for (int k = 1; k <= n; ++k) list.push_back(now - span + span * static_cast<float>(k) / static_cast<float>(n));
  while (!list.empty() && now - list.front() > OsStepsKeepS) list.pop_front();
}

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
  const bool detectorRecent = !s.detectorTimes.empty() && now - s.detectorTimes.back() < HybridDetectorRecentS;
  const float h = detectorRecent ? s.Speed[2] : s.Speed[4];
  const float l = s.lastTickTime < 0 ? 0 : std::clamp(now - s.lastTickTime, 0.0f, 1.0f);
  s.lastTickTime = now;
  if (h <= 0 && s.Speed[5] < 0.05f) s.Speed[5] = 0;
  else s.Speed[5] += (h - s.Speed[5]) * (1 - std::exp(-l / Key(s, 5)));
  if (paused && s.Cadence <= 0) {
    s.Speed[3] = 0;
    s.Speed[4] = 0;
    s.Speed[5] = 0;
  }
}

}  // namespace qor
