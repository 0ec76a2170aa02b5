#pragma once
// What a dialog shows: its kind (a warning with one button, or a choice with two), the
// identifier that selects what happens when it is answered, and its title and body text.
// The fixed prompts' texts are authored in the prompt holder asset, { "kind":
// "PromptHolder", "prompts": [ { "type": "Choice", "id": "BACK_FROM_PLAY", "title": ...,
// "description": ... }, ... ] }; type and id are written by name.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qor {

enum class PromptType : int { Warning = 0, Choice = 1 };

enum class PromptIdentifier : int {
  BACK_FROM_PLAY = 0,
  RESET_TO_FACTORY = 1,
  START_TUTORIAL = 2,
  CHAPTER_SELECT_TUTORIAL = 3,
  TIMELINE_TUTORIAL = 4,
  PLAYMODE_TUTORIAL = 5,
  CHAPTER_RESET = 6,
  CHAPTER_FINISHED = 7,
  RESET_BEFORE_PLAYING = 8,
  P_DECLINED_MOTION_DATA_USE = 9,
  RUNTIME_CHOICE = 10,
  RUNTIME_WARNING = 11,
};

inline constexpr std::array<std::string_view, 12> kPromptIdentifierNames{
    "BACK_FROM_PLAY",    "RESET_TO_FACTORY", "START_TUTORIAL",       "CHAPTER_SELECT_TUTORIAL",
    "TIMELINE_TUTORIAL", "PLAYMODE_TUTORIAL", "CHAPTER_RESET",       "CHAPTER_FINISHED",
    "RESET_BEFORE_PLAYING", "P_DECLINED_MOTION_DATA_USE", "RUNTIME_CHOICE", "RUNTIME_WARNING"};

inline std::string_view PromptIdentifierName(PromptIdentifier id) {
  const auto i = static_cast<std::size_t>(id);
  return i < kPromptIdentifierNames.size() ? kPromptIdentifierNames[i] : std::string_view{};
}

inline std::optional<PromptIdentifier> PromptIdentifierFromName(std::string_view name) {
  for (std::size_t i = 0; i < kPromptIdentifierNames.size(); ++i)
    if (kPromptIdentifierNames[i] == name) return static_cast<PromptIdentifier>(i);
  return std::nullopt;
}

struct PromptData {
  PromptType type = PromptType::Warning;
  PromptIdentifier id = PromptIdentifier::BACK_FROM_PLAY;
  std::string title;
  std::string description;
};

struct PromptHolder {
  static constexpr std::string_view AssetKind = "PromptHolder";
  std::string name;
  std::vector<PromptData> prompts;
};

// A record with an unknown type or identifier name is a malformed asset.
inline void from_json(const nlohmann::json& j, PromptData& d) {
  const std::string type = j.at("type").get<std::string>();
  if (type == "Warning") d.type = PromptType::Warning;
  else if (type == "Choice") d.type = PromptType::Choice;
  else throw std::invalid_argument("unknown prompt type " + type);
  const std::string id = j.at("id").get<std::string>();
  const auto known = PromptIdentifierFromName(id);
  if (!known) throw std::invalid_argument("unknown prompt identifier " + id);
  d.id = *known;
  d.title = j.value("title", std::string{});
  d.description = j.value("description", std::string{});
}

inline void from_json(const nlohmann::json& j, PromptHolder& h) {
  h.prompts = j.value("prompts", std::vector<PromptData>{});
}

}  // namespace qor
