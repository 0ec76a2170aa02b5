#pragma once
// The iPhone's pedometer plugin as the virtual pupil's phone has it: from the walker's true
// distance and steps it sends the plugin's text messages (distance available, cumulative
// distance, pace and cadence, step count) to the scene object the app listens on, late and
// irregularly, as a real pedometer does: each report gives the distance as it stood a lag
// of several seconds earlier, the reports come every few seconds at uneven gaps, and now and
// then one is skipped.
#include <cstdint>
#include <random>
#include <string>

#include "platform/core/RingQueue.h"

namespace qor::platform {

class NativeMessages;
class Walker;

struct VirtualPedometerOptions {
  std::string object = "CoreMotionHandler";  // the receiving scene object
  double minGapS = 1.5, maxGapS = 3.5;        // time between reports
  double skipChance = 0.1;                    // a report that does not come (the next one covers it)
  double minLagS = 5, maxLagS = 8;            // how old the reported distance is
  double lagDriftS = 0.3;                     // the most the lag changes from one report to the next
  double distanceScale = 1.0;                 // the pedometer's own error in metres
};

class VirtualPedometer {
 public:
  VirtualPedometer(const Walker& walker, NativeMessages& messages, std::uint64_t seed,
                   VirtualPedometerOptions options = {});

  // Called after the walker has advanced; sends what is due up to the walker's time.
  void Advance();

  int Reports() const { return reports_; }
  double ReportedM() const { return reportedM_; }

 private:
  struct Mark {
    double t = 0, distanceM = 0;
    std::int64_t steps = 0;
  };
  Mark At(double t) const;

  const Walker& walker_;
  NativeMessages& messages_;
  VirtualPedometerOptions options_;
  std::mt19937_64 rng_;
  RingQueue<Mark> history_{256};
  double nextReport_ = 0;
  double lag_ = 0;
  double nextMark_ = 0;
  bool announced_ = false;
  int reports_ = 0;
  double reportedM_ = 0;
  std::int64_t reportedSteps_ = 0;
};

}  // namespace qor::platform
