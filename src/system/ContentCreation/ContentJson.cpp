/*
 * Holds the parts of record reading that need no template in the header: choice indicators,
 * colours and range limits. Reading throws with the field's name in the message, while clamping
 * repairs the value and adds a note.
 */
#include "system/ContentCreation/ContentJson.h"

#include <algorithm>

#include "platform/text/Format.h"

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
    // The colour is built aside and assigned only once every part has been read, so a failure
    // leaves `out` untouched.
    platform::Color c;
    if (it->is_array()) {
      if (it->size() < 3 || it->size() > 4) throw std::runtime_error("expected 3 or 4 numbers");
      c.r = CheckedNumber<float>((*it)[0]);
      c.g = CheckedNumber<float>((*it)[1]);
      c.b = CheckedNumber<float>((*it)[2]);
      if (it->size() == 4) c.a = CheckedNumber<float>((*it)[3]);
    } else if (it->is_object()) {
      // at() throws for a missing r, g or b, so only alpha may be left out.
      c.r = CheckedNumber<float>(it->at("r"));
      c.g = CheckedNumber<float>(it->at("g"));
      c.b = CheckedNumber<float>(it->at("b"));
      if (it->contains("a")) c.a = CheckedNumber<float>(it->at("a"));
    } else {
      throw std::runtime_error("expected [r, g, b, a]");
    }
    out = c;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("field '") + key + "': " + e.what());
  }
}

namespace {

template <class T>
void Clamp(std::vector<std::string>& notes, const std::string& field, T& value, T lo, T hi) {
  const T used = std::clamp(value, lo, hi);
  // A value already in range, either bound included, leaves no note.
  if (used == value) return;
  notes.push_back(platform::Format("field '{0}': {1} is out of range ({2} to {3}); {4} is used", field, value, lo, hi,
                                   used));
  value = used;
}

}  // namespace

// Both overloads share one template, which keeps the wording of the notes the same for float and
// int.
void ClampField(std::vector<std::string>& notes, const std::string& field, float& value, float lo, float hi) {
  Clamp(notes, field, value, lo, hi);
}

void ClampField(std::vector<std::string>& notes, const std::string& field, int& value, int lo, int hi) {
  Clamp(notes, field, value, lo, hi);
}

}  // namespace qor::content
