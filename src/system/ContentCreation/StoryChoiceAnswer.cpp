#include "system/ContentCreation/StoryChoiceAnswer.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, StoryChoiceAnswer& out) {
  content::Read(j, "answer", out.answer);
  content::ReadEnum(j, "indicator", out.indicator,
                    {{"A", StoryChoiceIndicator::A}, {"B", StoryChoiceIndicator::B},
                     {"C", StoryChoiceIndicator::C}, {"D", StoryChoiceIndicator::D}});
}

}  // namespace qor
