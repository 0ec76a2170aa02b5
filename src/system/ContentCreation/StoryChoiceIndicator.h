#pragma once
// The answer of a story choice (answer cards A-D).
#include <cstdint>

namespace qor {

enum class StoryChoiceIndicator : std::int32_t { A = 0, B = 1, C = 2, D = 3 };

inline const char* StoryChoiceIndicatorName(StoryChoiceIndicator v) {
  switch (v) {
    case StoryChoiceIndicator::A: return "A";
    case StoryChoiceIndicator::B: return "B";
    case StoryChoiceIndicator::C: return "C";
    case StoryChoiceIndicator::D: return "D";
  }
  return "?";
}

}  // namespace qor
