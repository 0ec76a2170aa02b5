/*
 * Reads one media step from JSON and limits its challenge settings in a separate call. The
 * limiting depends on the type that parsing stored, so it has to come second.
 */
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
  // Both records are read whatever the type, so a Part can carry challenge settings too;
  // ClampToRange leaves those as they are.
  content::ReadRecord(j, "storyChoiceData", out.storyChoiceData);
  content::ReadRecord(j, "challengeData", out.challengeData);
}

void NewMedia::ClampToRange(std::vector<std::string>& notes) {
  // Only a challenge step runs on its challenge settings.
  if (type == MediaType::Challenge) challengeData.ClampToRange(notes, "challengeData.");
}

}  // namespace qor
