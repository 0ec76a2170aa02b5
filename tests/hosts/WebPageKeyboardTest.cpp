// The phone keyboard's hidden text box: each new content becomes whole characters taken back
// from the end and the text typed after them, so the app's field ends up holding what the box
// holds, also for corrections and for letters of more than one byte (æ, ø, å).
#include <gtest/gtest.h>

#include <string>

#include "PageKeyboard.h"

using qor::web::KeyboardEdit;
using qor::web::PageKeyboard;

namespace {

// What a field holds after `edit`, as the app's field applies it at its end.
std::string Apply(std::string field, const KeyboardEdit& edit) {
  for (int i = 0; i < edit.backspaces && !field.empty(); ++i) {
    std::size_t at = field.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(field[at]) & 0xC0) == 0x80) --at;
    field.erase(at);
  }
  return field + edit.typed;
}

}  // namespace

TEST(WebPageKeyboard, EachChangeTakesBackWholeCharactersAndTypesTheRest) {
  struct Step {
    const char* contents;
    KeyboardEdit edit;
  };
  const Step steps[] = {
      {"Id", {0, "Id"}},           {"Ida", {0, "a"}},         {"Idun", {1, "un"}},  // a correction
      {"Idun", {0, ""}},           {"Søren", {4, "Søren"}},   {"Sø", {3, ""}},
      {"Så", {1, "å"}},            // ø and å share their first byte
      {"Så 🚶", {0, " 🚶"}},      {"Så ", {1, ""}},          {"", {3, ""}},
  };
  PageKeyboard keyboard;
  std::string field;
  for (const Step& s : steps) {
    const KeyboardEdit edit = keyboard.Changed(s.contents);
    EXPECT_EQ(edit.backspaces, s.edit.backspaces) << s.contents;
    EXPECT_EQ(edit.typed, s.edit.typed) << s.contents;
    field = Apply(field, edit);
    EXPECT_EQ(field, s.contents) << "the field follows the box";
  }
}

TEST(WebPageKeyboard, AClearedBoxStartsAFieldAfresh) {
  PageKeyboard keyboard;
  keyboard.Changed("mp4r");
  keyboard.Clear();
  EXPECT_EQ(keyboard.Changed("Ida"), (KeyboardEdit{0, "Ida"})) << "nothing of the last field is taken back";
}
