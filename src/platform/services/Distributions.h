#pragma once
// Random distributions of the app's own, so that one seed gives one sequence on every
// standard library (the library's std::uniform_int_distribution and
// std::normal_distribution are free to draw differently, and libstdc++ and libc++ do). The
// engines (std::mt19937_64) are fully specified by the standard; these take any 64-bit one.
//   UniformInt d(1, 6);        d(engine) → 1..6, both ends included
//   NormalDistribution n(0, 1); n(engine) → mean 0, standard deviation 1
// Both draw as GCC's libstdc++ does for a 64-bit engine (the multiply-and-shift method with
// rejection for integers, the polar method with a kept second value for the normal), so the
// seeded runs of the native build keep their numbers.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qor::platform {

// A double in [0, 1) from one 64-bit draw: the draw over 2^64, rounded, kept below 1.
template <class Engine>
double UniformUnit(Engine& engine) {
  static_assert(Engine::min() == 0 && Engine::max() == std::numeric_limits<std::uint64_t>::max(),
                "a 64-bit engine");
  const double u = static_cast<double>(engine()) / 18446744073709551616.0;
  return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}

class UniformInt {
 public:
  UniformInt(int low, int high) : low_(low), high_(high) {}

  template <class Engine>
  int operator()(Engine& engine) const {
    static_assert(Engine::min() == 0 && Engine::max() == std::numeric_limits<std::uint64_t>::max(),
                  "a 64-bit engine");
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high_) - low_) + 1;
    using Wide = unsigned __int128;
    Wide product = Wide(engine()) * span;
    auto lowBits = static_cast<std::uint64_t>(product);
    if (lowBits < span) {
      const std::uint64_t threshold = (0 - span) % span;
      while (lowBits < threshold) {
        product = Wide(engine()) * span;
        lowBits = static_cast<std::uint64_t>(product);
      }
    }
    return static_cast<int>(static_cast<std::int64_t>(low_) + static_cast<std::int64_t>(product >> 64));
  }

 private:
  int low_, high_;
};

class NormalDistribution {
 public:
  explicit NormalDistribution(double mean = 0, double stddev = 1) : mean_(mean), stddev_(stddev) {}
  void Reset() { saved_ = false; }

  template <class Engine>
  double operator()(Engine& engine) {
    double z;
    if (saved_) {
      saved_ = false;
      z = savedValue_;
    } else {
      double x, y, r2;
      do {
        x = 2.0 * UniformUnit(engine) - 1.0;
        y = 2.0 * UniformUnit(engine) - 1.0;
        r2 = x * x + y * y;
      } while (r2 > 1.0 || r2 == 0.0);
      const double mult = std::sqrt(-2 * std::log(r2) / r2);
      savedValue_ = x * mult;
      saved_ = true;
      z = y * mult;
    }
    return z * stddev_ + mean_;
  }

 private:
  double mean_, stddev_;
  bool saved_ = false;
  double savedValue_ = 0;
};

}  // namespace qor::platform
