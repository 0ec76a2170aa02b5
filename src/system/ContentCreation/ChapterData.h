#pragma once
// One chapter of a story.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "system/ContentCreation/LowPolyData.h"

namespace qor {

struct ChapterData {
  static constexpr std::string_view AssetKind = "ChapterData";

  std::string name;               // the asset's name
  std::string cueID;              // sort key of the chapter list, compared as text
  std::string chapterTitle;
  std::string chapterDescripton;  // spelled so in the content
  LowPolyData lowPolyData;
  float chapterDuration = 0;      // nominal length, seconds, 0 to kMaxChapterSeconds
  std::string GUItheme;           // audio path of the chapter's theme music

  // Four hours: longer than any walk a chapter is made for.
  static constexpr float kMaxChapterSeconds = 4 * 3600;
  // Brings the fields into their range, with a note per field it changed.
  void ClampToRange(std::vector<std::string>& notes);
};

void from_json(const nlohmann::json& j, ChapterData& out);

}  // namespace qor
