#include "system/ContentCreation/NewMedia.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, NewMedia& out) {
  using content::Read;
  Read(j, "cueID", out.cueID);
  content::ReadEnum(j, "type", out.type,
                    {{"Challenge", MediaType::Challenge}, {"Part", MediaType::Part},
                     {"StoryChoice", MediaType::StoryChoice}});
  Read(j, "musicTrackPath", out.musicTrackPath);
  Read(j, "narrativeTrackPath", out.narrativeTrackPath);
  content::ReadIndicator(j, "indicator", out.indicator);
  Read(j, "challengeOutcome", out.challengeOutcome);
  content::ReadRecord(j, "storyChoiceData", out.storyChoiceData);
  content::ReadRecord(j, "challengeData", out.challengeData);
}

}  // namespace qor
