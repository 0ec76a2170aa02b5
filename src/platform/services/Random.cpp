/*
 * Draws numbers in a range and builds version-4 UUIDs. The Range methods and Uuid4 advance the one
 * seeded engine, so the order of calls decides what each gets; SystemUuid4 leaves it untouched.
 */
#include "platform/services/Random.h"
#include "platform/services/Distributions.h"

#include <cstdio>

#include <sodium.h>

namespace qor::platform {

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The bounds here are both inclusive; the check above also keeps the subtraction from
  // overflowing.
  return UniformInt(minInclusive, maxExclusive - 1)(engine_);
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // The top 53 bits fit a double exactly, and dividing by 2^53 - 1 makes 1 reachable.
  const double u = static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740991.0);  // [0,1]
  return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * u);
}

namespace {

std::string Uuid4Text(std::uint64_t hi, std::uint64_t lo) {
  // Sets the version digit to 4 and, below, the top two bits of `lo` to binary 10.
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

}  // namespace

std::string Random::Uuid4() {
  const std::uint64_t hi = engine_(), lo = engine_();
  return Uuid4Text(hi, lo);
}

std::string Random::SystemUuid4() {
  std::uint64_t bits[2];
  if (sodium_init() < 0) {
    // Without the library's source, the standard one (the system's entropy where it has one).
    std::random_device device;
    for (auto& b : bits) b = (std::uint64_t{device()} << 32) ^ device();
  } else {
    randombytes_buf(bits, sizeof bits);
  }
  return Uuid4Text(bits[0], bits[1]);
}

}  // namespace qor::platform
