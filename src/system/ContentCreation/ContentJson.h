#pragma once
// Reading authored content records from JSON. A field that is absent keeps its default; a
// field of the wrong type, or an enumeration value out of range, throws (the asset store then
// skips the record and logs why).
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/media/Image.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor::content {

// Reads `key` into `out` when present (null counts as absent).
template <class T>
void Read(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  try {
    out = it->get<T>();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("field '") + key + "': " + e.what());
  }
}

// An enumeration stored as its 32-bit value; its name is accepted too.
template <class E>
void ReadEnum(const nlohmann::json& j, const char* key, E& out,
              std::initializer_list<std::pair<std::string_view, E>> values) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    for (auto& [name, e] : values)
      if (static_cast<std::int64_t>(e) == v) {
        out = e;
        return;
      }
    throw std::runtime_error(std::string("field '") + key + "': value " + std::to_string(v) + " out of range");
  }
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    for (auto& [name, e] : values)
      if (name == s) {
        out = e;
        return;
      }
    throw std::runtime_error(std::string("field '") + key + "': unknown value \"" + s + "\"");
  }
  throw std::runtime_error(std::string("field '") + key + "': expected an integer or a name");
}

// A story choice indicator, as 0-3 or "A"-"D".
void ReadIndicator(const nlohmann::json& j, const char* key, StoryChoiceIndicator& out);

// A colour as [r, g, b, a] or {"r":..,"g":..,"b":..,"a":..}; alpha defaults to 1.
void ReadColor(const nlohmann::json& j, const char* key, platform::Color& out);

// Reads a nested record when present.
template <class T>
void ReadRecord(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_object()) throw std::runtime_error(std::string("field '") + key + "': expected an object");
  try {
    from_json(*it, out);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(key) + "." + e.what());
  }
}

}  // namespace qor::content
