#pragma once
// The kind of step a timeline medium follows.
#include <cstdint>

namespace qor {

enum class PlayingAfter : std::int32_t { Beginning = 0, Part = 1, Challenge = 2, StoryChoice = 3 };

}  // namespace qor
