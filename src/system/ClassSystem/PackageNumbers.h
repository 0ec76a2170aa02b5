#pragma once
// How the measured doubles of a run become the package's int and float fields. No conversion
// leaves the target's range (an out-of-range conversion is undefined): values beyond it stop
// at its bound, so an absurd total reaches the plausibility check as the largest number
// instead of wrapping into a plausible one.
#include <cmath>
#include <limits>

namespace qor {

// `value` rounded half away from zero and clamped to the int range; `ifNaN` for NaN.
inline int SaturatingRound(double value, int ifNaN = 0) {
  if (std::isnan(value)) return ifNaN;
  const double r = std::round(value);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// `value` as a finite float: beyond the float range it stops at the largest float of its
// sign; NaN gives 0.
inline float SaturatingFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return 0.0f;
  if (value >= kMax) return std::numeric_limits<float>::max();
  if (value <= -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// Metres to one decimal: scaled by 10, rounded half to even, scaled back, so 0.25 gives 0.2
// and 0.35 gives 0.4 (0.35 × 10 is 3.5 as a double, although 0.35 itself lies just below).
inline float TenthHalfEven(double metres) { return SaturatingFloat(std::nearbyint(metres * 10) / 10); }

}  // namespace qor
