#pragma once
// Settings of a challenge step, embedded in its media record. Audio fields are asset paths
// without extension; empty means none.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "system/ContentCreation/ChallengeType.h"
#include "system/ContentCreation/CustomChallengeEvent.h"

namespace qor {

struct ChallengeData {
  ChallengeType type = ChallengeType::SlowDown;
  bool choiceChallenge = false;  // a choice challenge instead of a speed challenge
  float duration = 0;            // seconds, 0 to kMaxDuration; 0 ends the challenge as it starts
  CustomChallengeEvent customChallengeEvent;
  std::vector<std::string> positiveFeedback;
  std::vector<std::string> negativeFeedback;
  std::string positiveOpener;
  std::string negativeOpener;
  std::vector<std::string> SpeedUpFeedback;
  std::vector<std::string> KeepPaceFeedback;
  std::vector<std::string> SlowDownFeedback;
  std::string introMusic;
  std::string SpeedUpMusic;
  std::string KeepPaceMusic;
  std::string SlowDownMusic;

  // An hour: longer than any chapter a challenge is part of.
  static constexpr float kMaxDuration = 3600;
  // Brings the fields into their range, with a note per field it changed or that the
  // challenge cannot mean; `prefix` leads the field names ("challengeData.").
  void ClampToRange(std::vector<std::string>& notes, const std::string& prefix);
};

void from_json(const nlohmann::json& j, ChallengeData& out);

}  // namespace qor
