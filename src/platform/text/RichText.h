#pragma once
// Rich text for the text renderer: plain text with a small set of tags, <size=N>...</size>,
// <b>...</b>, <alpha=#hh> and <color=...>...</color>. A text that comes from outside the app
// (a server's class or school name, a typed code or name) is put into rich text only through
// Escape, so that only the markup the app wrote is markup.
//
// The escape: every '<' of the text becomes "<noparse><</noparse>". Inside <noparse> ...
// </noparse> the renderer shows every character as it is, so the '<' is drawn and nothing
// after it can open a tag; a "</noparse>" in the text is itself escaped the same way, so it
// cannot end a noparse of the app's either. No other character needs escaping: '>' alone
// and '&' are shown as they are (the renderer reads no entities).
//
// Read is what the renderer does with rich text: the text it shows and the tags it applies,
// in order. The view layer follows it; tests use it to check which markup a text holds.
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform {

class RichText {
 public:
  // `text` with its markup made inert.
  static std::string Escape(std::string_view text);

  struct Reading {
    std::string shown;               // the characters drawn
    std::vector<std::string> tags;   // the tags applied, as written between '<' and '>'
  };
  static Reading Read(std::string_view richText);

  // Whether `tag` (the text between '<' and '>') is one the renderer applies.
  static bool IsTag(std::string_view tag);
};

}  // namespace qor::platform
