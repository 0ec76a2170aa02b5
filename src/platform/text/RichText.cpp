/*
 * Makes foreign text inert for the renderer's tags and splits rich text into drawn characters and
 * applied tags. Escape and Read are counterparts: Read of an escaped text shows the original
 * characters and finds no tags. Both rest on the same noparse markers, so these have to change
 * together.
 */
#include "platform/text/RichText.h"

#include <array>

namespace qor::platform {

namespace {

constexpr std::string_view kOpenNoparse = "<noparse>";
constexpr std::string_view kCloseNoparse = "</noparse>";
constexpr std::string_view kEscapedLess = "<noparse><</noparse>";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A tag with a value after '=' that must not be empty.
bool IsValued(std::string_view tag, std::string_view name) {
  // The length test comes first so that the index is in range, and it refuses size= with nothing
  // after it.
  return tag.size() > name.size() + 1 && StartsWith(tag, name) && tag[name.size()] == '=';
}

}  // namespace

std::string RichText::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += kEscapedLess;
    } else {
      out += c;
    }
  }
  return out;
}

bool RichText::IsTag(std::string_view tag) {
  // /noparse is not listed, so Read draws one that has no opening tag.
  static constexpr std::array<std::string_view, 4> kClosing{"/size", "/b", "/color", "/alpha"};
  for (auto closing : kClosing)
    if (tag == closing) return true;
  return tag == "b" || IsValued(tag, "size") || IsValued(tag, "alpha") || IsValued(tag, "color");
}

RichText::Reading RichText::Read(std::string_view richText) {
  Reading r;
  std::size_t i = 0;
  while (i < richText.size()) {
    const std::string_view rest = richText.substr(i);
    if (StartsWith(rest, kOpenNoparse)) {
      // Everything up to the next "</noparse>" (or the end) is shown as it is.
      const std::size_t from = i + kOpenNoparse.size();
      const std::size_t end = richText.find(kCloseNoparse, from);
      const std::size_t to = end == std::string_view::npos ? richText.size() : end;
      r.shown.append(richText.substr(from, to - from));
      i = end == std::string_view::npos ? richText.size() : end + kCloseNoparse.size();
      continue;
    }
    if (rest[0] == '<') {
      const std::size_t close = rest.find('>');
      if (close != std::string_view::npos && IsTag(rest.substr(1, close - 1))) {
        r.tags.emplace_back(rest.substr(1, close - 1));
        i += close + 1;
        continue;
      }
    }
    // A '<' that opens no known tag is drawn and only that character is consumed, so a tag behind
    // it is still found: <x<b> shows <x and applies b.
    r.shown += rest[0];
    ++i;
  }
  return r;
}

}  // namespace qor::platform
