#include "system/ContentCreation/ContentJson.h"

namespace qor::content {

void ReadIndicator(const nlohmann::json& j, const char* key, StoryChoiceIndicator& out) {
  ReadEnum(j, key, out,
           {{"A", StoryChoiceIndicator::A}, {"B", StoryChoiceIndicator::B}, {"C", StoryChoiceIndicator::C},
            {"D", StoryChoiceIndicator::D}});
}

void ReadColor(const nlohmann::json& j, const char* key, platform::Color& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  try {
    platform::Color c;
    if (it->is_array()) {
      if (it->size() < 3 || it->size() > 4) throw std::runtime_error("expected 3 or 4 numbers");
      c.r = (*it)[0].get<float>();
      c.g = (*it)[1].get<float>();
      c.b = (*it)[2].get<float>();
      if (it->size() == 4) c.a = (*it)[3].get<float>();
    } else if (it->is_object()) {
      c.r = it->at("r").get<float>();
      c.g = it->at("g").get<float>();
      c.b = it->at("b").get<float>();
      if (it->contains("a")) c.a = it->at("a").get<float>();
    } else {
      throw std::runtime_error("expected [r, g, b, a]");
    }
    out = c;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("field '") + key + "': " + e.what());
  }
}

}  // namespace qor::content
