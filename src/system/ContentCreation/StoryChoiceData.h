#pragma once
// The question and answers of a story-choice step.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "system/ContentCreation/StoryChoiceAnswer.h"

namespace qor {

struct StoryChoiceData {
  std::string question;
  std::vector<StoryChoiceAnswer> answers;  // in card order
};

void from_json(const nlohmann::json& j, StoryChoiceData& out);

}  // namespace qor
