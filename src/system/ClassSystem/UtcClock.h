#pragma once
// The app's UTC wall clock and its one text form, "yyyy-MM-ddTHH:mm:ssZ".
//
// Now() follows the world's real-time clock from a UTC instant taken when the clock is first
// used in a world: on a phone that is the wall clock; in a simulated run it is the simulated
// real time, so the start and end of a run lie as far apart as the run took. A test pins the
// instant with SetStartup.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

class UtcClock {
 public:
  using Time = std::chrono::system_clock::time_point;

  static Time Now();
  // The UTC time at real time 0 of the current world.
  static void SetStartup(Time utcAtStartup);

  // "2026-05-04T08:15:02Z": whole seconds (truncated), invariant digits.
  static std::string Iso8601(Time utc);
  // Reads "yyyy-MM-ddTHH:mm:ss" with optional fractional seconds and an optional zone ("Z" or
  // "+hh:mm" / "-hh:mm"; a text without a zone is UTC). None for anything else.
  static std::optional<Time> Parse(std::string_view text);

 private:
  struct State {
    std::optional<Time> startup;
  };
  static State& state();
};

}  // namespace qor
