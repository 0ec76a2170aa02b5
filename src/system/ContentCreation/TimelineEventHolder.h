#pragma once
// The history behind a story, as the timeline screen shows it: a holder of dated events in
// display order, each with a title, a short text for the pupil and the pictures that go with
// it (sprite paths). Each story names its holder by asset path (StoryData.timelineEvents).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qor {

// One event of a story's timeline (the record name keeps its authored spelling).
struct TimelimeEventData {
  std::string date;   // as the pupil reads it, e.g. "2. september 1807"
  std::string title;
  std::string eventText;
  std::vector<std::string> imagePaths;  // sprite paths, e.g. "Timeline/Story1/bombardement"
};

struct TimelineEventHolder {
  static constexpr std::string_view AssetKind = "TimelineEventHolder";

  std::string name;
  std::vector<TimelimeEventData> events;
};

void from_json(const nlohmann::json& j, TimelimeEventData& out);
void from_json(const nlohmann::json& j, TimelineEventHolder& out);

}  // namespace qor
