#pragma once
#include <cstdint>

namespace qor {

// What a spoken feedback line answers.
enum class FeedbackKind : std::int32_t { Positive = 0, TooSlow = 1, TooFast = 2, OffPace = 3 };

// "Positive", "TooSlow", "TooFast", "OffPace".
const char* FeedbackKindName(FeedbackKind kind);

}  // namespace qor
