/*
 * Turns a page address's search part into options. The text is cut at each "&" and at a pair's
 * first "=" before anything is decoded, so an encoded separator stays part of its name or value.
 * Each pair is then checked and either stored, reported in `problems` or, under an unknown name,
 * ignored. A bad value does not stop the parse, and a repeated name overwrites the earlier value.
 */
#include "PageOptions.h"

#include <optional>
#include <utility>

#include "platform/text/NumberText.h"

namespace qor::web {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query component with "+" as a space and "%xx" as its byte; a "%" not followed by two hex
// digits stays as it is.
std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

template <class T>
std::optional<T> Number(const std::string& text, T lowest, T highest) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [at, ec] = platform::FromChars(text.data(), end, value);
  // `at` must reach the end, so "5x" is refused. The negated range test also refuses a NaN, for
  // which both comparisons are false.
  if (ec != std::errc() || at != end || text.empty() || !(value >= lowest && value <= highest)) return std::nullopt;
  return value;
}

void Apply(PageOptions& o, const std::string& key, const std::string& value) {
  auto bad = [&](const char* wants) { o.problems.push_back(key + "=" + value + ": " + wants); };
  if (key == "pupil") {
    if (value == "walk") o.virtualPupil = true;
    else bad("the only virtual pupil is \"walk\"");
  } else if (key == "kmh") {
    if (auto v = Number<double>(value, 0, 40)) o.walkKmh = *v;
    else bad("a pace from 0 to 40 km/h");
  } else if (key == "fast") {
    if (auto v = Number<int>(value, 1, 1000)) o.fastFrames = *v;
    else bad("a whole number of frames from 1 to 1000");
  } else if (key == "sound") {
    if (value == "0" || value == "1") o.sound = value == "1";
    else bad("0 or 1");
  }
}

}  // namespace

PageOptions ParsePageOptions(std::string_view search) {
  PageOptions o;
  if (!search.empty() && search.front() == '?') search.remove_prefix(1);
  while (!search.empty()) {
    const std::size_t amp = search.find('&');
    const std::string_view pair = search.substr(0, amp);
    search = amp == std::string_view::npos ? std::string_view() : search.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Without "=", `eq` is npos and the whole pair is the name; "fast" alone thus gets an empty
    // value and is reported.
    const std::string key = Decode(pair.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
    Apply(o, key, value);
  }
  // Done after the loop, so "fast=10&sound=1" ends silent in either order.
  if (o.fastFrames > 0) o.sound = false;  // sound cannot keep up with many frames at once
  return o;
}

}  // namespace qor::web
