#pragma once
// Reading authored content records from JSON. A field that is absent keeps its default; a
// field of the wrong type, a number its field cannot hold (a whole-number field given 1e100
// or 2.5, a float field given -1e39), or an enumeration value out of range, throws (the asset
// store then skips the record and logs why).
//
// The values a record can hold but the app cannot mean (a challenge of no length, a field of
// view past 180 degrees) are checked after reading: the record kinds that hold such fields
// have a ClampToRange() that brings them into their range and adds a note per field, which
// the asset store logs.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/media/Image.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor::content {

// The number `v` as T, when it is a number T holds exactly (a whole number for an integer
// type, one within the float range for float); throws otherwise. The JSON library's own
// conversion of a number out of the target's range is undefined behaviour, so every number
// of a record comes through here.
template <class T>
T CheckedNumber(const nlohmann::json& v) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  using Limits = std::numeric_limits<T>;
  if (!v.is_number()) return v.get<T>();  // the library's "type must be number" error
  if constexpr (std::is_integral_v<T>) {
    if (v.is_number_unsigned()) {
      if (std::in_range<T>(v.get<std::uint64_t>())) return static_cast<T>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
      if (std::in_range<T>(v.get<std::int64_t>())) return static_cast<T>(v.get<std::int64_t>());
    } else {
      const double d = v.get<double>();
      // Limits::max() + 1 is a power of two, exact as a double, as is Limits::min().
      if (std::isfinite(d) && std::trunc(d) == d && d >= static_cast<double>(Limits::min()) &&
          d < static_cast<double>(Limits::max()) + 1.0)
        return static_cast<T>(d);
    }
    throw std::range_error(v.dump() + " is not a whole number from " + std::to_string(Limits::min()) + " to " +
                           std::to_string(Limits::max()));
  } else {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(Limits::max()))
      throw std::range_error(v.dump() + " is out of range");
    return static_cast<T>(d);
  }
}

// Reads `key` into `out` when present (null counts as absent).
template <class T>
void Read(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  try {
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
      out = CheckedNumber<T>(*it);
    else
      out = it->get<T>();
  } catch (const std::exception& e) {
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

// Brings `value` into [lo, hi]; when it had to, adds a note naming `field`, the value found
// and the value used.
void ClampField(std::vector<std::string>& notes, const std::string& field, float& value, float lo, float hi);
void ClampField(std::vector<std::string>& notes, const std::string& field, int& value, int lo, int hi);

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
