#pragma once
// The JSON text of the server API's wire records (QorApiRecords.h).
//
// Writing gives one compact UTF-8 object with the keys in the record's field order; an absent
// nested object is left out, and a byte that is not valid UTF-8 is written as U+FFFD.
//
// Reading is lenient: keys are matched by name, missing keys and keys holding a value of the
// wrong kind leave the field at its default, unknown keys are ignored, and whole numbers out of
// the int range stop at its bound. A nested object ("class", "event") is present only when the
// key holds an object. Text that is not a JSON object gives none with a reason, and the reason
// never quotes the text: an answer to a join can hold the participant token.
#include <optional>
#include <string>
#include <string_view>

#include "system/ClassSystem/QorApiRecords.h"

namespace qor {

class QorApiJson {
 public:
  static std::string Write(const JoinRequest& r);
  static std::string Write(const ClassJoinResponse& r);
  static std::string Write(const QuizSetDto& r);
  static std::string Write(const SessionResponse& r);

  static std::optional<JoinRequest> ReadJoinRequest(std::string_view text, std::string* error = nullptr);
  static std::optional<ClassJoinResponse> ReadJoinResponse(std::string_view text, std::string* error = nullptr);
  static std::optional<QuizSetDto> ReadQuizSet(std::string_view text, std::string* error = nullptr);
  static std::optional<SessionResponse> ReadSessionResponse(std::string_view text, std::string* error = nullptr);
};

}  // namespace qor
