/*
 * Numbers the speed challenges and gives their names, with "?" for a value outside the three.
 */
#pragma once
// Which speed challenge runs.
#include <cstdint>

namespace qor {

// Content records may store these numbers, so renumbering changes what existing records mean.
enum class ChallengeType : std::int32_t { SlowDown = 0, KeepPace = 1, SpeedUp = 2 };

inline const char* ChallengeTypeName(ChallengeType v) {
  switch (v) {
    case ChallengeType::SlowDown: return "SlowDown";
    case ChallengeType::KeepPace: return "KeepPace";
    case ChallengeType::SpeedUp: return "SpeedUp";
  }
  return "?";
}

}  // namespace qor
