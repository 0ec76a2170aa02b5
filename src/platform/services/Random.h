#pragma once
// The random source: seeded, so simulated runs repeat.
#include <cstdint>
#include <random>
#include <string>

namespace qor::platform {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0x5eed) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  float Value() { return Range(0.0f, 1.0f); }
  // Version-4 UUID in lower-case 8-4-4-4-12 form, from this (seeded) source.
  std::string Uuid4();
  // A version-4 UUID from the operating system's cryptographic random source: unique across
  // processes whatever their seeds, for identities that leave the device.
  static std::string SystemUuid4();

 private:
  std::mt19937_64 engine_;
};

}  // namespace qor::platform
