#pragma once
// Distance and active time of the current result run, kept while gameplay is not paused
// and pushed to the run record after every interval. Empties whenever no run is active and
// restarts when the run's session id changes.
#include <string>

namespace qor {

class RunTotals {
 public:
  static constexpr float StepLengthMetres = 0.71f;
  static constexpr float MaxIntervalSeconds = 120.0f;

  static void AddInterval(float metres, float seconds);
  static void Clear();
  // "<d> m - <t> s - <s> skridt", each rounded to a whole number, halves to even.
  static std::string Summary();

  static double DistanceM();
  static double DurationS();
  // Derived from the distance.
  static double Steps();
  static const std::string& RunId();

 private:
  struct State {
    std::string runId;
    double distanceM = 0;
    double durationS = 0;
  };
  static State& state();
};

}  // namespace qor
