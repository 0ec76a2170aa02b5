/*
 * Fills a StoryData from JSON by key and limits its chapter count in a separate call. The name has
 * no key here, so it must be set elsewhere.
 */
#include "system/ContentCreation/StoryData.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, StoryData& out) {
  using content::Read;
  Read(j, "storyName", out.storyName);
  Read(j, "storyDescription", out.storyDescription);
  content::ReadColor(j, "storyColor", out.storyColor);
  Read(j, "texture", out.texture);
  Read(j, "timelineEvents", out.timelineEvents);
  Read(j, "cueID", out.cueID);
  Read(j, "chapterCount", out.chapterCount);
  Read(j, "GUITheme", out.GUITheme);
  Read(j, "GUIThemeClick", out.GUIThemeClick);
}

void StoryData::ClampToRange(std::vector<std::string>& notes) {
  // A count of 60 becomes 50, and -3 becomes 0.
  content::ClampField(notes, "chapterCount", chapterCount, 0, kMaxChapterCount);
}

}  // namespace qor
