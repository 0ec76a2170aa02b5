#pragma once
// One media part of a chapter. All media of a chapter with the same cue number are
// alternatives for one step of the story.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "system/ContentCreation/ChallengeData.h"
#include "system/ContentCreation/MediaType.h"
#include "system/ContentCreation/StoryChoiceData.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor {

struct NewMedia {
  static constexpr std::string_view AssetKind = "NewMedia";

  std::string name;  // the asset's name: names the player object and appears in log lines
  int cueID = 0;
  MediaType type = MediaType::Part;
  std::string musicTrackPath;      // audio path on the music track
  std::string narrativeTrackPath;  // audio path on the narrative track
  StoryChoiceIndicator indicator = StoryChoiceIndicator::A;  // answer that selects this alternative
  bool challengeOutcome = false;  // outcome that selects this alternative (true = won)
  StoryChoiceData storyChoiceData;
  ChallengeData challengeData;

  // Brings the fields into their range, with a note per field it changed.
  void ClampToRange(std::vector<std::string>& notes);
};

void from_json(const nlohmann::json& j, NewMedia& out);

}  // namespace qor
