#pragma once
// The virtual pupil with a phone in the pocket: follows a PupilScript in simulated time and
// produces what the phone would see.
//
// - accelerometer samples at a fixed rate: gravity plus a step-shaped periodic signal whose
//   cadence and strength follow the pace, with noise (near-constant 1 g when standing);
// - a step-counter total since boot (starting high) and a step-detector event per step,
//   posted to the sensor service, which delivers them on its callback thread.
//
// Everything is deterministic for a seed. The true pace, distance and steps are kept for
// comparison with what the app measures.
#include <cstdint>
#include <random>

#include "platform/sensors/PupilScript.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/Distributions.h"

namespace qor::platform {

class SensorService;

struct WalkerOptions {
  std::uint64_t seed = 1;
  double sampleRateHz = 100;
  std::int64_t bootSteps = 48213;  // step-counter total when the walk starts
  double bootTimeS = 18000;        // phone uptime when the walk starts
  double noiseG = 0.04;            // sensor noise while walking
  double stillNoiseG = 0.004;      // sensor noise while standing
  double cadenceJitter = 0.03;     // step-to-step variation of the step period (share)
  int counterEverySteps = 1;       // the step counter reports every n steps
};

class Walker {
 public:
  explicit Walker(PupilScript script = PupilScript::Default(), WalkerOptions options = {});

  // Where the phone's readings go; either may be null.
  void Attach(Accelerometer* accelerometer, SensorService* sensors);

  // Advances simulated time by `dt` seconds, producing the samples and step events of it.
  void Advance(double dt);

  // From now on the pace is the script's pace times `factor` (1 = as scripted).
  void SetPaceScale(double factor);
  double PaceScale() const { return paceScale_; }

  double TimeS() const { return time_; }
  double PaceMps() const { return paceMps_; }          // true pace now
  double DistanceM() const { return distanceM_; }      // true distance walked
  std::int64_t Steps() const { return steps_; }        // true steps taken
  double CadenceHz() const { return cadenceHz_; }      // steps per second now
  std::int64_t CounterTotal() const { return options_.bootSteps + steps_; }
  const PupilScript& script() const { return script_; }

  // The gait model: steps per second and signal strength (g) at a pace.
  static double CadenceForPace(double mps);
  static double AmplitudeForPace(double mps);
  static constexpr double MinMovingMps = 0.3;

 private:
  void Sample(double t, double dt);
  double Wave(double phase) const;
  double Gauss(double sigma);

  PupilScript script_;
  WalkerOptions options_;
  Accelerometer* accelerometer_ = nullptr;
  SensorService* sensors_ = nullptr;
  std::mt19937_64 rng_;
  NormalDistribution normal_{0.0, 1.0};
  double paceScale_ = 1;
  double time_ = 0;          // simulated time reached
  double nextSample_ = 0;    // time of the next sample
  std::int64_t sampleIndex_ = 0;
  double paceMps_ = 0;
  double distanceM_ = 0;
  std::int64_t steps_ = 0;
  double cadenceHz_ = 0;
  double phase_ = 0;
  double stepFactor_ = 1;    // this step's period variation
  double amplitude_ = 0;     // smoothed signal strength
  double waveMean_ = 0;
  float gx_ = 0, gy_ = 0, gz_ = 0;  // gravity direction in the phone's frame
};

}  // namespace qor::platform
