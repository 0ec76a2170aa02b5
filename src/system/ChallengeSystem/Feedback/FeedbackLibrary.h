#pragma once
// The shared spoken-feedback lines for challenges that bring none of their own: one
// authored record, looked up once per app run and cached (also when it is missing).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "system/ChallengeSystem/Feedback/FeedbackKind.h"
#include "system/ContentCreation/ChallengeType.h"

namespace qor {

class FeedbackLibrary {
 public:
  static constexpr const char* ResourcePath = "Feedback/FeedbackLibrary";
  static constexpr std::string_view AssetKind = "FeedbackLibrary";

  // Audio paths, without extension.
  std::vector<std::string> positive;
  std::vector<std::string> positiveSpeedUp;
  std::vector<std::string> positiveSlowDown;
  std::vector<std::string> positiveKeepPace;
  std::vector<std::string> tooSlow;
  std::vector<std::string> tooFast;
  std::vector<std::string> offPace;

  // The cached library of this app run, or nullptr when there is none.
  static const FeedbackLibrary* Get();

  const std::vector<std::string>& Pool(FeedbackKind kind) const;
  // `positive` followed by the type's own praise.
  std::vector<std::string> PraiseFor(ChallengeType type) const;

};

// Reads the authored record; a missing list stays empty.
void from_json(const nlohmann::json& j, FeedbackLibrary& out);

}  // namespace qor
