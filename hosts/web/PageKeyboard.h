#pragma once
// The phone's on-screen keyboard, through a hidden text box of the page: a browser opens the
// keyboard only for a focused text box, and a phone keyboard's words arrive as the box's new
// contents (composed, corrected) rather than as key presses. While a field of the app has
// the focus the box is focused; each change of its contents becomes what the app's field
// needs to follow it: characters taken back from the end (backspaces) and new text typed.
//   PageKeyboard k;
//   k.Changed("Id")   -> {0, "Id"}
//   k.Changed("Ida")  -> {0, "a"}
//   k.Changed("Idun") -> {1, "un"}   (a correction: one character back, then "un")
#include <string>
#include <string_view>

namespace qor::web {

struct KeyboardEdit {
  int backspaces = 0;  // whole characters (code points) taken back from the end
  std::string typed;   // UTF-8 typed after them
  friend bool operator==(const KeyboardEdit&, const KeyboardEdit&) = default;
};

class PageKeyboard {
 public:
  // The box was emptied (the keyboard opens for a newly focused field).
  void Clear() { contents_.clear(); }
  // The box now holds `contents` (UTF-8).
  KeyboardEdit Changed(std::string_view contents);

 private:
  std::string contents_;
};

}  // namespace qor::web
