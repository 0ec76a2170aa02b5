/*
 * Turns text messages from the native side into values shared per world and feeds new distance to
 * the speed estimator. OnNativeMessage picks the handler by method name; HKState stores a status
 * text, while HKData splits, checks and applies one measurement. Ensure provides the receiving
 * object, and Begin clears the distance baseline so that a new run's first total counts in full.
 */
#include "system/TrackingSystem/IndoorRun.h"

#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

using platform::Format;
using platform::World;

namespace {
// Seconds since 1970 that a health store can mean: up to the year 2286.
constexpr double kLatestEpochS = 1e10;

// "HH:mm:ss.f" in local time.
std::string LocalClock(double epochS) {
  const auto whole = static_cast<std::time_t>(std::floor(epochS));
  std::tm local{};
  localtime_r(&whole, &local);
  // Tenths are cut, not rounded: a time ending in 12.97 s shows as 12.9.
  const int tenths = static_cast<int>(std::floor((epochS - std::floor(epochS)) * 10));
  return Format("{0:00}:{1:00}:{2:00}.{3}", local.tm_hour, local.tm_min, local.tm_sec, tenths);
}
}  // namespace

IndoorRun::Values& IndoorRun::values() { return World::Current().Static<Values>(); }

void IndoorRun::Begin() {
  Values& v = values();
  v.State = Compiled ? "starter" : "ikke i dette build";
  v.lastDistance = -1;  // the health store counts from the start of each run
}

void IndoorRun::Ensure() {
  auto& scene = World::Current().scene();
  if (scene.FindObjectOfType<IndoorRun>()) return;
  auto& obj = scene.CreateObject(ObjectName);
  // The receiver must outlive scene changes, as messages are addressed to this object by name.
  obj.SetDontDestroyOnLoad();
  obj.AddComponent<IndoorRun>();
}

void IndoorRun::HKState(const std::string& state) {
  // Stored as sent; Running() is true only for the exact text "running".
  values().State = state;
  World::Current().log().Info("[IndoorRun] tilstand: " + state);
}

void IndoorRun::HKData(const std::string& msg) {
  World& w = World::Current();
  std::vector<std::string_view> parts;
  std::string_view rest(msg);
  // The parts are views into `msg`, so they hold only while it lives. Text after the last bar,
  // even if empty, becomes the final part.
  for (std::size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
    parts.push_back(rest.substr(0, bar));
  parts.push_back(rest);
  double value = 0, start = 0, end = 0;
  // Fields after the fourth are ignored. The limit of 1e9 also keeps a step count within the range
  // of int for the cast below.
  if (parts.size() < 4 || !platform::ParseInvariant(parts[1], value) || !platform::ParseInvariant(parts[2], start) ||
      !platform::ParseInvariant(parts[3], end) || std::fabs(value) > 1e9 || start < 0 || end < 0 ||
      start > kLatestEpochS || end > kLatestEpochS) {
    w.log().Warning("[IndoorRun] ignored: '" + msg.substr(0, 80) + "' is not kind|value|start|end");
    return;
  }
  Values& v = values();
  // Counted before the kind is looked at, so a well-formed message of an unknown kind raises the
  // count but changes nothing else.
  v.Deliveries += 1;
  const std::string suffix = Format(" | interval {0:F1} s, slut ", end - start) + LocalClock(end);
  const std::string_view kind = parts[0];
  if (kind == "distance") {
    // Messages carry running totals: 100 and then 130 give deltas of 100 and 30. A drop to 50
    // gives -80, which is not passed on, but 50 becomes the new baseline, so a following 60 counts
    // as 10.
    const double delta = v.lastDistance < 0 ? value : value - v.lastDistance;
    v.lastDistance = v.DistanceM = value;
    if (delta >= 0)
      SpeedModes::IndoorRunPacket(static_cast<float>(delta), static_cast<float>(w.clock().realtimeSinceStartup));
    w.log().Info(Format("[IndoorRun] distance {0:F1} m (+{1:F1})", value, delta) + suffix);
  } else if (kind == "steps") {
    v.Steps = static_cast<int>(value);
    w.log().Info(Format("[IndoorRun] skridt {0:F0}", value) + suffix);
  } else if (kind == "speed") {
    v.SpeedMps = static_cast<float>(value);
    w.log().Info(Format("[IndoorRun] fart {0:F1} km/t", value * 3.6) + suffix);
  } else if (kind == "stride") {
    v.StrideM = static_cast<float>(value);
    w.log().Info(Format("[IndoorRun] skridtlængde {0:F2} m", value) + suffix);
  }
}

bool IndoorRun::OnNativeMessage(const std::string& method, const std::string& param) {
  // Names must match exactly; false tells the caller that the message was not taken.
  if (method == "HKState") HKState(param);
  else if (method == "HKData") HKData(param);
  else return false;
  return true;
}

}  // namespace qor
