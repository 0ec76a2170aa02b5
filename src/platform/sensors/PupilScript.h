#pragma once
// What the virtual pupil does over time: a list of actions, one per line of a small text
// format.
//
//   # comment; blank lines are ignored
//   walk 5 km/h 60 s      walk at a steady pace ("km/h" and "s" may be left out)
//   stand 10 s            stand still
//   ramp 8 km/h 20 s      change the pace gradually from the current one, walking
//   walk 4                a walk without a duration lasts for ever (must be the last line)
//
// After the last action the pupil keeps the final pace of it (0 after "stand").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform {

struct PupilScriptParseResult;

class PupilScript {
 public:
  enum class Kind { Walk, Stand, Ramp };
  struct Action {
    Kind kind = Kind::Walk;
    double kmh = 0;        // target pace (Walk, Ramp)
    double seconds = -1;   // < 0: for ever
  };

  PupilScript() = default;
  explicit PupilScript(std::vector<Action> actions) : actions_(std::move(actions)) {}

  // At most a week of actions with durations (the longest run the simulator plays).
  static constexpr double kMaxDurationS = 7 * 24 * 3600;
  static PupilScriptParseResult Parse(std::string_view text);
  // Reads and parses the script file at `path`; a file that cannot be read (missing, not a
  // regular file, too large) fails with the reason.
  static PupilScriptParseResult Load(const std::string& path);
  // Walks steadily at 5 km/h.
  static PupilScript Default();
  static PupilScript Steady(double kmh);

  // Pace in km/h at `t` seconds after the start.
  double PaceKmhAt(double t) const;
  // Sum of the action durations; < 0 when the last action lasts for ever.
  double DurationS() const;
  const std::vector<Action>& actions() const { return actions_; }

 private:
  std::vector<Action> actions_;
};

struct PupilScriptParseResult {
  std::optional<PupilScript> script;
  std::string error;  // "line N: ..." when parsing failed, or why the file could not be read
};

}  // namespace qor::platform
