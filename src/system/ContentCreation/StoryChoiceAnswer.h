#pragma once
// One answer card of a story choice (also used by the quiz questions).
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor {

struct StoryChoiceAnswer {
  std::string answer;  // text on the card
  StoryChoiceIndicator indicator = StoryChoiceIndicator::A;
};

void from_json(const nlohmann::json& j, StoryChoiceAnswer& out);

}  // namespace qor
