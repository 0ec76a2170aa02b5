#pragma once
// Per-level challenge parameters, indexed by difficulty level 0 "Nem", 1 "Mellem", 2 "Svær".
#include <algorithm>
#include <array>

namespace qor {

struct DifficultyReferences {
  static constexpr int MinLevel = 0;
  static constexpr int MaxLevel = 2;

  // Speed-up target = reference × (1 + value).
  static constexpr std::array<float, 3> SpeedUp{0.15f, 0.2f, 0.25f};
  // Slow-down target = reference × (1 − value).
  static constexpr std::array<float, 3> SlowDown{0.1f, 0.15f, 0.2f};
  // Pace band = reference × (1 ± value).
  static constexpr std::array<float, 3> KeepPace{0.25f, 0.2f, 0.15f};

  // Shown on the debug overlay.
  static constexpr std::array<const char*, 3> LevelNames{"Nem", "Mellem", "Svær"};
  // Written in the result package.
  static constexpr std::array<const char*, 3> PackageNames{"easy", "medium", "hard"};

  static constexpr int Clamp(int level) { return std::clamp(level, MinLevel, MaxLevel); }
};

}  // namespace qor
