/*
 * Turns text messages from native code into numbers that a detector polls. OnNativeMessage picks
 * the handler by name. DistanceUpdate converts a running total into metres since the last accepted
 * total and raises didGetUpdate; the next Update turns that flag into a higher LatestTimeStamp,
 * provided StartCoreMotion has set start. Pace, cadence and step count skip this route and are
 * stored as soon as they are parsed.
 */
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/GUI/PromptSystem.h"

namespace qor {

using platform::Format;

namespace {
std::string Shown(const std::string& param) { return param.size() > 80 ? param.substr(0, 80) + "..." : param; }
}  // namespace

// A resumed start keeps the last total, so the next update measures on from it. A new start asks
// for a fresh baseline and puts the time stamp below any value Update can set.
void CoreMotionHandler::StartCoreMotion(bool resumed) {
  if (!resumed) {
    LatestTimeStamp = std::numeric_limits<float>::lowest();
    DistanceTraveled = previousDistanceUpdate = distanceUpdate = 0;
    previousUpdateTime = 0;
    NativeSpeedMps = NativeCadence = -1;
    NativeSpeedTime = -100;
    establishBaseline = true;
  }
  start = true;
  world().log().Info("MT: CoreMotion is Started");
}

void CoreMotionHandler::StopCoreMotion() {
  start = false;
  world().log().Info("MT: CoreMotion is Stopped");
}

void CoreMotionHandler::Update() {
  if (!start) return;
  timer += world().clock().deltaTime;
  if (!didGetUpdate) return;
  // timer holds the game time since the last stamp, so 4.0 and 1.2 s give 5.2. The max lifts the
  // starting value to 0 first: added to the lowest float, timer would vanish in rounding and the
  // stamp would not rise.
  LatestTimeStamp = std::max(LatestTimeStamp, 0.0f) + timer;
  timer = 0;
  didGetUpdate = false;
}

void CoreMotionHandler::DistanceUpdate(const std::string& param) {
  auto& log = world().log();
  log.Info("MT: DistanceUpdate rå-param fra native = '" + param + "'");
  double value = 0;
  if (!platform::ParseInvariant(param, value)) {
    log.Warning("MT: DistanceUpdate ignored: '" + Shown(param) + "' is not a number");
    return;
  }
  if (value < 0 || value > MaxDistanceM) {
    log.Warning(Format("MT: DistanceUpdate ignored: {0} m is not a pedometer distance", value));
    return;
  }
  const float now = static_cast<float>(world().clock().time);
  // Dropping an early update loses no metres, because totals are cumulative: after 10 m, a total
  // of 11 m at 0.3 s is dropped and 13 m at 1 s gives 3 m. The baseline is exempt from the gap.
  if (!establishBaseline && now - previousUpdateTime <= MinUpdateGapS) return;
  previousUpdateTime = now;
  if (establishBaseline) {
    establishBaseline = false;
    previousDistanceUpdate = distanceUpdate = value;
    DistanceTraveled = 0;
  } else if (value < distanceUpdate) {
    log.Warning(Format("MT: DistanceUpdate went back from {0} to {1} m; measuring on from there", distanceUpdate,
                       value));
    // Returning here leaves didGetUpdate unset, so the lower total publishes nothing: after 50 m,
    // a total of 5 m is silent and a following 8 m gives 3 m.
    previousDistanceUpdate = distanceUpdate = value;
    return;
  } else {
    previousDistanceUpdate = distanceUpdate;
    distanceUpdate = value;
    DistanceTraveled = distanceUpdate - previousDistanceUpdate;
  }
  didGetUpdate = true;
}

void CoreMotionHandler::PaceUpdate(const std::string& param) {
  const std::string_view text(param);
  const auto bar = text.find('|');
  if (bar == std::string_view::npos) {
    world().log().Warning("MT: PaceUpdate ignored: '" + Shown(param) + "' is not pace|cadence");
    return;
  }
  NativeSpeedTime = static_cast<float>(world().clock().realtimeSinceStartup);
  double pace = 0, cadence = 0;
  const bool paceOk = platform::ParseInvariant(text.substr(0, bar), pace);
  const bool cadenceOk = platform::ParseInvariant(text.substr(bar + 1), cadence);
  // Pace is in seconds per metre, so 0.4 gives 2.5 m/s. Paces of 0.05 or less, meaning 20 m/s and
  // up, give -1, as does a field that cannot be read.
  NativeSpeedMps = paceOk && pace > 0.05 ? static_cast<float>(1 / pace) : -1;
  NativeCadence = cadenceOk && cadence >= 0 && cadence < 1e6 ? static_cast<float>(cadence) : -1;
  if (!paceOk || !cadenceOk) world().log().Warning("MT: PaceUpdate: '" + Shown(param) + "' has a field that is not a number");
}

void CoreMotionHandler::StepCountReturned(const std::string& param) {
  int steps = 0;
  const std::string_view text(param);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), steps);
  // The whole text must be one number: 12a leaves end short of the text's end, while empty or
  // overflowing text sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || steps < 0) {
    world().log().Warning("MT: StepCountReturned ignored: '" + Shown(param) + "' is not a step count");
    return;
  }
  StepsTaken = steps;
}

void CoreMotionHandler::IsDistanceAvailableReturned(const std::string& param) {
  const bool available = param == "true";
  world().log().Info("Is distance available? : " + param + ", would distance at this point be normally handled? " +
                     (available ? "True" : "False"));
  // The Apple detector reads this flag as its quality, 1 or 0.
  CoreMotionUsed = available;
  if (!available) {
    DistanceTraveled = 0;
    LatestTimeStamp = -1;
  }
}

void CoreMotionHandler::ErrorOnStart(const std::string& /*param*/) {
  world().log().Info("An error occured while starting pedometer plugin!");
  PromptSystem::DisplayPrompt(PromptIdentifier::P_DECLINED_MOTION_DATA_USE);
}

void CoreMotionHandler::DistanceReturned(const std::string& /*param*/) {}

bool CoreMotionHandler::OnNativeMessage(const std::string& method, const std::string& param) {
  using Handler = void (CoreMotionHandler::*)(const std::string&);
  // Names must match exactly. DistanceReturned is listed although its handler is empty, so that
  // message is reported as handled rather than unknown.
  static constexpr std::pair<std::string_view, Handler> kMessages[] = {
      {"DistanceUpdate", &CoreMotionHandler::DistanceUpdate},
      {"PaceUpdate", &CoreMotionHandler::PaceUpdate},
      {"StepCountReturned", &CoreMotionHandler::StepCountReturned},
      {"IsDistanceAvailableReturned", &CoreMotionHandler::IsDistanceAvailableReturned},
      {"ErrorOnStart", &CoreMotionHandler::ErrorOnStart},
      {"DistanceReturned", &CoreMotionHandler::DistanceReturned},
  };
  for (const auto& [name, handler] : kMessages)
    if (name == method) {
      (this->*handler)(param);
      return true;
    }
  return false;
}

}  // namespace qor
