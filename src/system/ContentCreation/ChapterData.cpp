#include "system/ContentCreation/ChapterData.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, ChapterData& out) {
  using content::Read;
  // The key is text; an integer written by hand is taken as its decimal text.
  if (auto it = j.find("cueID"); it != j.end() && it->is_number_integer())
    out.cueID = it->dump();
  else
    Read(j, "cueID", out.cueID);
  Read(j, "chapterTitle", out.chapterTitle);
  Read(j, "chapterDescripton", out.chapterDescripton);
  content::ReadRecord(j, "lowPolyData", out.lowPolyData);
  Read(j, "chapterDuration", out.chapterDuration);
  Read(j, "GUItheme", out.GUItheme);
}

void ChapterData::ClampToRange(std::vector<std::string>& notes) {
  content::ClampField(notes, "chapterDuration", chapterDuration, 0, kMaxChapterSeconds);
  lowPolyData.ClampToRange(notes, "lowPolyData.");
}

}  // namespace qor
