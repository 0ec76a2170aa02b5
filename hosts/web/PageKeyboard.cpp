/*
 * Compares a text box's new contents with the last ones, byte by byte, to get an edit at the end.
 */
#include "PageKeyboard.h"

namespace qor::web {

namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// From "ø" to "å" the byte C3 is shared, so `same` backs off from 1 to 0: one backspace, then "å"
// typed.
KeyboardEdit PageKeyboard::Changed(std::string_view contents) {
  // The common start, backed off to a character's first byte.
  std::size_t same = 0;
  while (same < contents_.size() && same < contents.size() && contents_[same] == contents[same]) ++same;
  while (same > 0 && same < contents_.size() && Continuation(contents_[same])) --same;
  while (same > 0 && same < contents.size() && Continuation(contents[same])) --same;
  KeyboardEdit edit;
  for (std::size_t i = same; i < contents_.size(); ++i)
    if (!Continuation(contents_[i])) ++edit.backspaces;
  edit.typed = std::string(contents.substr(same));
  contents_ = std::string(contents);
  return edit;
}

}  // namespace qor::web
