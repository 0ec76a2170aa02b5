#pragma once
// The text form of a SessionPackage, used alike as the body of the session post and as the
// content of a queue file: one compact UTF-8 JSON object, keys in the record's field order,
// nested blocks as objects, the challenges as an array ("[]" when empty), strings never null,
// the three float fields as their shortest float numbers.
//
// Reading is lenient: keys that are missing or of the wrong kind leave the field at its
// default, unknown keys are ignored, numbers out of a field's range stop at its bound. Text
// that is not a JSON object gives none, with the reason.
#include <optional>
#include <string>
#include <string_view>

#include "system/ClassSystem/SessionPackage.h"

namespace qor {

class SessionPackageJson {
 public:
  static std::string Write(const SessionPackage& package);
  static std::optional<SessionPackage> Read(std::string_view text, std::string* error = nullptr);
};

}  // namespace qor
