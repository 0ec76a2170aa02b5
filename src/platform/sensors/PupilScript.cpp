/*
 * Turns the script text into a list of actions and reads that list as pace over time. Parse goes
 * line by line and stops at the first error; Load only puts the file reading in front of it. Parse
 * accepts an endless action only in last place, which matters because PaceKmhAt and DurationS look
 * no further once they reach one.
 */
#include "platform/sensors/PupilScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/services/Files.h"
#include "platform/text/NumberText.h"

namespace qor::platform {

namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : line) {
    if (ch == ' ' || ch == '\t' || ch == '\r') {
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      if (!cur.empty()) out.push_back(std::move(cur)), cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// The whole word must be used up, so "5km" is refused, and so are infinities and NaN.
bool Number(const std::string& w, double& out) {
  const char* b = w.data();
  const char* e = b + w.size();
  auto [p, ec] = FromChars(b, e, out);
  return ec == std::errc() && p == e && std::isfinite(out);
}

}  // namespace

PupilScriptParseResult PupilScript::Parse(std::string_view text) {
  std::vector<Action> actions;
  int lineNo = 0;
  std::size_t pos = 0;
  auto fail = [&lineNo](const std::string& why) {
    return PupilScriptParseResult{std::nullopt, "line " + std::to_string(lineNo) + ": " + why};
  };
  double total = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = Words(line);
    if (w.empty()) continue;
    // Checked when a further action turns up, so blank lines and comments may follow an endless
    // walk.
    if (!actions.empty() && actions.back().seconds < 0) return fail("an action without a duration must be the last");

    Action a;
    std::size_t i = 1;
    if (w[0] == "walk" || w[0] == "ramp") {
      a.kind = w[0] == "walk" ? Kind::Walk : Kind::Ramp;
      if (i >= w.size() || !Number(w[i], a.kmh) || a.kmh < 0 || a.kmh > 40) return fail("expected a pace in km/h (0-40)");
      ++i;
      if (i < w.size() && w[i] == "km/h") ++i;
    } else if (w[0] == "stand") {
      a.kind = Kind::Stand;
    } else {
      return fail("unknown action '" + w[0] + "' (walk, stand, ramp)");
    }
    // A walk without a duration keeps the default of -1, which marks it as endless.
    if (i < w.size()) {
      if (!Number(w[i], a.seconds) || a.seconds < 0) return fail("expected a duration in seconds");
      ++i;
      if (i < w.size() && w[i] == "s") ++i;
    } else if (a.kind != Kind::Walk) {
      return fail("'" + w[0] + "' needs a duration in seconds");
    }
    if (i < w.size()) return fail("unexpected '" + w[i] + "'");
    // Durations add up; a script longer than anything a run can simulate means nothing.
    if (a.seconds >= 0) {
      total += a.seconds;
      if (total > kMaxDurationS) return fail("the script lasts longer than a week");
    }
    actions.push_back(a);
  }
  if (actions.empty()) return PupilScriptParseResult{std::nullopt, "line " + std::to_string(lineNo) + ": no actions"};
  return PupilScriptParseResult{PupilScript(std::move(actions)), {}};
}

PupilScriptParseResult PupilScript::Load(const std::string& path) {
  std::string error;
  auto text = Files::Read(path, &error);
  if (!text) return PupilScriptParseResult{std::nullopt, error};
  return Parse(*text);
}

PupilScript PupilScript::Default() { return Steady(5); }

PupilScript PupilScript::Steady(double kmh) { return PupilScript({Action{Kind::Walk, kmh, -1}}); }

// Each action starts from the pace the previous one ended with. For "walk 4 60 s" and "ramp 8 20
// s", t = 70 falls in the ramp, which starts at 60: the share is 10 / 20 = 0.5 and the pace 4 + (8
// - 4) * 0.5 = 6.
double PupilScript::PaceKmhAt(double t) const {
  double start = 0, pace = 0;
  for (const auto& a : actions_) {
    const double from = pace;
    const double target = a.kind == Kind::Stand ? 0 : a.kmh;
    // The end is exclusive: at the exact moment an action ends, the next one applies.
    if (a.seconds < 0 || t < start + a.seconds) {
      if (a.kind != Kind::Ramp) return target;
      const double share = a.seconds > 0 ? std::clamp((t - start) / a.seconds, 0.0, 1.0) : 1.0;
      return from + (target - from) * share;
    }
    start += a.seconds;
    pace = target;
  }
  // Past the last action its target pace holds; an empty list gives 0.
  return pace;
}

double PupilScript::DurationS() const {
  double sum = 0;
  for (const auto& a : actions_) {
    if (a.seconds < 0) return -1;
    sum += a.seconds;
  }
  return sum;
}

}  // namespace qor::platform
