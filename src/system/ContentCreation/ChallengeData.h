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
  float duration = 0;            // seconds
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
};

void from_json(const nlohmann::json& j, ChallengeData& out);

}  // namespace qor
