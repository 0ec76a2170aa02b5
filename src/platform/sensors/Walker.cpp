#include "platform/sensors/Walker.h"

#include <algorithm>
#include <cmath>

#include "platform/sensors/SensorService.h"

namespace qor::platform {

namespace {
constexpr double kPi = 3.14159265358979323846;

double PeriodicGauss(double phase, double centre, double width) {
  double d = phase - centre;
  d -= std::floor(d + 0.5);  // nearest distance on the unit circle
  return std::exp(-(d / width) * (d / width));
}
}  // namespace

Walker::Walker(PupilScript script, WalkerOptions options)
    : script_(std::move(script)), options_(options), rng_(options.seed) {
  if (options_.sampleRateHz <= 0) options_.sampleRateHz = 100;
  if (options_.counterEverySteps < 1) options_.counterEverySteps = 1;
  double sum = 0;
  constexpr int kN = 2000;
  for (int i = 0; i < kN; ++i) sum += Wave((i + 0.5) / kN);
  waveMean_ = sum / kN;
  // A phone upright in a front pocket, slightly tilted.
  const double x = 0.1, y = 0.6, z = 0.79, n = std::sqrt(x * x + y * y + z * z);
  gx_ = static_cast<float>(x / n);
  gy_ = static_cast<float>(y / n);
  gz_ = static_cast<float>(z / n);
}

void Walker::Attach(Accelerometer* accelerometer, SensorService* sensors) {
  accelerometer_ = accelerometer;
  sensors_ = sensors;
}

void Walker::SetPaceScale(double factor) { paceScale_ = std::max(0.0, factor); }

double Walker::CadenceForPace(double mps) {
  if (mps < MinMovingMps) return 0;
  // Walking: about 106 steps/min at 4 km/h, 126 at 6 km/h; running: 156 at 8 km/h, rising
  // slowly beyond.
  if (mps <= 2.0) return 1.1 + 0.6 * mps;
  return std::min(2.3 + 0.55 * (mps - 2.0), 3.4);
}

double Walker::AmplitudeForPace(double mps) {
  if (mps < MinMovingMps) return 0;
  if (mps <= 2.0) return 1.0 + 0.45 * mps;   // 1.5 g at 4 km/h
  return std::min(1.9 + 0.7 * (mps - 2.0), 3.0);
}

double Walker::Wave(double phase) const {
  // Heel strike: a sharp peak; mid-stance: a broad dip. Zero mean over one step.
  return PeriodicGauss(phase, 0.15, 0.07) - 0.35 * PeriodicGauss(phase, 0.6, 0.2) - waveMean_;
}

double Walker::Gauss(double sigma) { return sigma * normal_(rng_); }

void Walker::Advance(double dt) {
  if (!(dt > 0)) return;
  const double end = time_ + dt;
  const double period = 1.0 / options_.sampleRateHz;
  while (nextSample_ <= end + 1e-12) {
    Sample(nextSample_, period);
    ++sampleIndex_;
    nextSample_ = static_cast<double>(sampleIndex_) * period;
  }
  time_ = end;
}

void Walker::Sample(double t, double dt) {
  paceMps_ = script_.PaceKmhAt(t) / 3.6 * paceScale_;
  distanceM_ += paceMps_ * dt;
  cadenceHz_ = CadenceForPace(paceMps_);

  const std::int64_t stamp = static_cast<std::int64_t>(std::llround((options_.bootTimeS + t) * 1e9));
  if (cadenceHz_ > 0) {
    phase_ += cadenceHz_ * dt / stepFactor_;
    if (phase_ >= 1) {
      phase_ -= std::floor(phase_);
      ++steps_;
      stepFactor_ = std::clamp(1.0 + Gauss(options_.cadenceJitter), 0.8, 1.2);
      if (sensors_) {
        sensors_->PostStepDetector(stamp);
        if (steps_ % options_.counterEverySteps == 0) sensors_->PostStepCounter(CounterTotal(), stamp);
      }
    }
  }
  // The signal builds up over the first steps and dies away when the pupil stops.
  const double target = AmplitudeForPace(paceMps_);
  amplitude_ += std::min(dt / 0.4, 1.0) * (target - amplitude_);

  const double leg = (steps_ % 2 == 0) ? 1.08 : 0.92;
  const double magnitude = 1.0 + amplitude_ * leg * Wave(phase_);
  const double strength = std::clamp(amplitude_ / 1.6, 0.0, 1.0);
  const double sigma = options_.stillNoiseG + options_.noiseG * strength;
  // A slow sway of the phone in the pocket while walking.
  const double sway = 0.06 * strength * std::sin(2 * kPi * 0.5 * cadenceHz_ * t);

  AccelerationSample s;
  s.acceleration.x = static_cast<float>(gx_ * magnitude + sway + Gauss(sigma));
  s.acceleration.y = static_cast<float>(gy_ * magnitude + Gauss(sigma));
  s.acceleration.z = static_cast<float>(gz_ * magnitude - sway * 0.5 + Gauss(sigma));
  s.deltaTime = static_cast<float>(dt);
  if (accelerometer_) accelerometer_->Push(s);
}

}  // namespace qor::platform
