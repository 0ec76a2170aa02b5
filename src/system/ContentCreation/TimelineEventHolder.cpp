/*
 * Reads a story's timeline from JSON, walking the "events" array by hand so that an error names
 * the element at fault.
 */
#include "system/ContentCreation/TimelineEventHolder.h"

#include <stdexcept>

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, TimelimeEventData& out) {
  using content::Read;
  Read(j, "date", out.date);
  Read(j, "title", out.title);
  Read(j, "eventText", out.eventText);
  Read(j, "imagePaths", out.imagePaths);
}

void from_json(const nlohmann::json& j, TimelineEventHolder& out) {
  auto it = j.find("events");
  // A missing or null "events" returns before the clear, so the list in out keeps its contents.
  if (it == j.end() || it->is_null()) return;
  if (!it->is_array()) throw std::runtime_error("field 'events': expected an array");
  out.events.clear();
  for (std::size_t i = 0; i < it->size(); ++i) {
    const auto& e = (*it)[i];
    if (!e.is_object()) throw std::runtime_error("events[" + std::to_string(i) + "]: expected an object");
    try {
      out.events.push_back(e.get<TimelimeEventData>());
    } catch (const std::exception& ex) {
      // An error in the third event starts with "events[2]."; the two events before it stay in
      // out.
      throw std::runtime_error("events[" + std::to_string(i) + "]." + ex.what());
    }
  }
}

}  // namespace qor
