#pragma once
// One story of the catalogue.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/media/Image.h"

namespace qor {

struct StoryData {
  static constexpr std::string_view AssetKind = "StoryData";

  std::string name;  // the asset's name
  std::string storyName;
  std::string storyDescription;
  platform::Color storyColor;
  std::string texture;         // render target of the story's model picture; empty when absent
  std::string timelineEvents;  // asset path of the story's timeline event holder
  int cueID = 0;               // story number; sort key of the catalogue
  int chapterCount = 0;        // chapter bars drawn on the card, 0 to kMaxChapterCount
  std::string GUITheme;        // audio path of the theme music
  std::string GUIThemeClick;   // audio path of the sound played when the story is opened

  // Far more chapter bars than a story card has room for.
  static constexpr int kMaxChapterCount = 50;
  // Brings the fields into their range, with a note per field it changed.
  void ClampToRange(std::vector<std::string>& notes);
};

void from_json(const nlohmann::json& j, StoryData& out);

}  // namespace qor
