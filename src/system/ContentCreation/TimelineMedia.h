#pragma once
// A timeline medium of the content model; nothing creates or reads it yet.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "system/ContentCreation/PlayingAfter.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor {

struct TimelineMedia {
  static constexpr std::string_view AssetKind = "TimelineMedia";

  std::string name;
  int cueID = 0;
  std::string musicTrack;      // audio path
  std::string narrativeTrack;  // audio path
  PlayingAfter playingAfter = PlayingAfter::Beginning;
  StoryChoiceIndicator indicator = StoryChoiceIndicator::A;
  bool challengeSucces = false;
};

void from_json(const nlohmann::json& j, TimelineMedia& out);

}  // namespace qor
