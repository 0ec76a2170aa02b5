#pragma once
// How a new clip starts on its track.
#include <cstdint>

namespace qor {

enum class AudioFade : std::int32_t { None = 0, FadeIn = 1, CrossFade = 2 };

}  // namespace qor
