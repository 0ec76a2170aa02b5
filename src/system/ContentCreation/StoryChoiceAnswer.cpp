/*
 * Reads one answer card, its text and its A-D indicator, from a JSON object.
 */
#include "system/ContentCreation/StoryChoiceAnswer.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, StoryChoiceAnswer& out) {
  content::Read(j, "answer", out.answer);
  content::ReadIndicator(j, "indicator", out.indicator);
}

}  // namespace qor
