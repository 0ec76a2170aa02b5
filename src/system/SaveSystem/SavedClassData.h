#pragma once
// Class membership in the saved record. The participant token is held here in memory; on
// disk it lives only in the credential store.
#include <string>

namespace qor {

struct SavedClassData {
  bool joined = false;
  std::string code;  // trimmed, lower case
  int participantId = 0;
  std::string participantToken;
  std::string username;
  std::string className;
  std::string schoolName;
  std::string eventName;

  bool operator==(const SavedClassData&) const = default;
};

}  // namespace qor
