#pragma once
// What a step of a chapter is.
#include <cstdint>

namespace qor {

enum class MediaType : std::int32_t { Challenge = 0, Part = 1, StoryChoice = 2 };

inline const char* MediaTypeName(MediaType v) {
  switch (v) {
    case MediaType::Challenge: return "Challenge";
    case MediaType::Part: return "Part";
    case MediaType::StoryChoice: return "StoryChoice";
  }
  return "?";
}

}  // namespace qor
