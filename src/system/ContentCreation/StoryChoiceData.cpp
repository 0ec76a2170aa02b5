/*
 * Reads a story choice from JSON: the question and its list of answers.
 */
#include "system/ContentCreation/StoryChoiceData.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, StoryChoiceData& out) {
  content::Read(j, "question", out.question);
  content::Read(j, "answers", out.answers);
}

}  // namespace qor
