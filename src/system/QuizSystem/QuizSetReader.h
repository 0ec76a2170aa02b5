#pragma once
// Reads a quiz set's JSON text (the server's answer, as the cache keeps it) straight into a
// QuizSetDto, without building the whole document first: a set of a thousand questions is
// read in a fraction of the time. It reads as the server API's reader does (QorApiJson):
// keys matched by name, the last of a repeated key counts, missing keys and values of the
// wrong kind leave the default, unknown keys are ignored, whole numbers out of the int range
// stop at its bound, and text that is not a JSON object gives none with a reason that never
// quotes the text.
#include <optional>
#include <string>
#include <string_view>

#include "system/ClassSystem/QorApiRecords.h"

namespace qor {

class QuizSetReader {
 public:
  static std::optional<QuizSetDto> Read(std::string_view text, std::string* error = nullptr);
};

}  // namespace qor
