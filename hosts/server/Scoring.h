#pragma once
// How the server judges a posted package before it keeps it: the same plausibility rules as
// the app (QorRun::Validate), applied to points the server computes itself from the package's
// activity, challenges and quiz (QorScore), never to the points the phone sent. A few rules
// only the server needs come first: a known status, a session id of the app's form, figures
// that are not negative, and a quiz of at most ten questions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Store.h"
#include "system/ClassSystem/SessionPackage.h"

namespace qor::server {

struct ScoredPackage {
  RunRecord run;                         // what the store keeps, with the server's points
  std::optional<std::string> rejection;  // Danish reason when the package is refused (422)
};

class Scoring {
 public:
  static constexpr int kMaxQuizQuestions = 10;
  static constexpr std::size_t kMaxSessionIdLength = 64;
  static constexpr std::size_t kMaxStoryIdLength = 64;

  static constexpr std::size_t kMaxNameCharacters = 40;

  static ScoredPackage Judge(SessionPackage package, std::int64_t receivedMs);
  // A pupil's name as kept: outer spaces and control characters gone, at most 40 characters
  // (code points), "Elev" when nothing is left.
  static std::string CleanName(std::string_view typed);
  // 2 for "hard", 1 for "medium", 0 for anything else.
  static int DifficultyIndex(const std::string& name);
};

}  // namespace qor::server
