// The text entry of the view layer: typing and deleting whole UTF-8 characters at the caret,
// the character limit, one-line fields, focus by touch and its loss, and the authored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

using platform::EditKey;
using platform::InputField;

// A field at the top of the screen and a button below it, at a 1080x1920 window.
const char* kScreen = R"({
  "palette": {"ink": "#1D2230"},
  "canvases": [{"name": "C", "children": [
    {"name": "Field", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 100],
     "size": [800, 100], "image": {"color": "#FFFFFF", "raycast": true},
     "input": {"text": "Field_Text", "placeholder": "Field_Placeholder", "caret": "Field_Caret", "limit": 8},
     "children": [
       {"name": "Field_Placeholder", "anchor": [0, 0, 1, 1], "text": {"text": "Klassekode", "size": 40}},
       {"name": "Field_Text", "anchor": [0, 0, 1, 1], "text": {"text": "", "size": 40, "color": "ink"},
        "children": [{"name": "Field_Caret", "active": false, "anchorMin": [0, 0.5], "anchorMax": [0, 0.5],
                      "pivot": [0, 0.5], "size": [4, 40], "image": {"color": "ink", "raycast": false}}]}]},
    {"name": "Other", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 400],
     "size": [400, 100], "image": {"color": "#FFFFFF"}, "button": {}}]}]
})";

struct FieldFixture : ViewFixture {
  FieldFixture() {
    Load(kScreen);
    view().SetWindow(1080, 1920);
    field = &Comp<InputField>("Field");
    field->subscriptions().Add(field->onValueChanged.Subscribe(
        [this](const void*, const platform::TextEventArgs& e) { changes.push_back(e.text); }));
    field->subscriptions().Add(
        field->onSubmit.Subscribe([this](const void*, const platform::TextEventArgs& e) { submitted.push_back(e.text); }));
  }
  void Touch(float x, float y) {
    auto& input = platform::CurrentInput();
    input.TouchDown({x, y});
    input.TouchUp({x, y});
  }
  InputField* field = nullptr;
  std::vector<std::string> changes, submitted;
};

TEST(InputFieldTest, TypingAndBackspaceWorkOnWholeCharactersAtTheCaret) {
  FieldFixture f;
  InputField& field = *f.field;
  field.Insert("Søren");
  EXPECT_EQ(field.text(), "Søren");
  EXPECT_EQ(field.characterCount(), 5);
  EXPECT_EQ(field.caretPosition(), 5);
  // Back over "n", "e", "r": the caret stands after "ø", a two-byte letter.
  for (int i = 0; i < 3; ++i) field.Key(EditKey::Backspace);
  EXPECT_EQ(field.text(), "Sø");
  field.Key(EditKey::Backspace);
  EXPECT_EQ(field.text(), "S") << "the whole ø goes, not half of it";
  field.Insert("æ");
  field.Key(EditKey::Home);
  field.Insert("Å");
  EXPECT_EQ(field.text(), "ÅSæ");
  field.Key(EditKey::Right);
  field.Key(EditKey::Delete);
  EXPECT_EQ(field.text(), "ÅS");
  field.Key(EditKey::Home);
  field.Key(EditKey::Backspace);  // nothing before the caret
  EXPECT_EQ(field.text(), "ÅS");
  field.Key(EditKey::End);
  field.Key(EditKey::Delete);  // nothing after it
  EXPECT_EQ(field.text(), "ÅS");
  // One change per edit that changed the text; the refused ones raise nothing.
  EXPECT_EQ(f.changes, (std::vector<std::string>{"Søren", "Søre", "Sør", "Sø", "S", "Sæ", "ÅSæ", "ÅS"}));
}

TEST(InputFieldTest, TheLimitCountsCharactersAndAOneLineFieldTakesNoLineBreak) {
  FieldFixture f;
  InputField& field = *f.field;  // at most 8 characters
  field.Insert("æøåæøå");
  field.Insert("abc");
  EXPECT_EQ(field.text(), "æøåæøåab") << "8 characters (14 bytes), the rest refused";
  EXPECT_EQ(field.characterCount(), 8);
  field.Insert("x");
  EXPECT_EQ(field.text(), "æøåæøåab");
  field.SetText("a\nb\rc");
  EXPECT_EQ(field.text(), "abc");
  EXPECT_EQ(field.caretPosition(), 3);
  // Return submits a one-line field and leaves its text alone.
  field.Key(EditKey::Return);
  EXPECT_EQ(f.submitted, std::vector<std::string>{"abc"});
  EXPECT_EQ(field.text(), "abc");
}

TEST(InputFieldTest, ATouchFocusesTheFieldAndPutsTheCaretUnderTheFinger) {
  FieldFixture f;
  auto& input = platform::CurrentInput();
  f.field->SetText("abcd");
  EXPECT_EQ(input.focused(), nullptr);
  input.TypeText("x");  // no focus: nowhere to go
  EXPECT_EQ(f.field->text(), "abcd");
  // Left of the text's first letter: the caret goes to the start.
  f.Touch(101, 150);
  ASSERT_EQ(input.focused(), f.field);
  EXPECT_EQ(f.field->caretPosition(), 0);
  input.TypeText("Z");
  EXPECT_EQ(f.field->text(), "Zabcd");
  // Far right of the text: the end.
  f.Touch(880, 150);
  EXPECT_EQ(f.field->caretPosition(), 5);
  input.PressKey(EditKey::Backspace);
  EXPECT_EQ(f.field->text(), "Zabc");
  // A touch elsewhere takes the focus away; keys then do nothing.
  f.Touch(300, 450);
  EXPECT_EQ(input.focused(), nullptr);
  input.PressKey(EditKey::Backspace);
  EXPECT_EQ(f.field->text(), "Zabc");
}

TEST(InputFieldTest, AFieldThatStopsBeingEditableLosesTheFocus) {
  struct Case {
    const char* what;
    void (*change)(InputField&);
  };
  const Case cases[] = {
      {"not interactable", [](InputField& fl) { fl.interactable = false; }},
      {"read-only", [](InputField& fl) { fl.readOnly = true; }},
      {"hidden", [](InputField& fl) { fl.gameObject().SetActive(false); }},
  };
  for (const Case& c : cases) {
    FieldFixture f;
    auto& input = platform::CurrentInput();
    ASSERT_TRUE(input.Focus(f.field));
    c.change(*f.field);
    EXPECT_EQ(input.focused(), nullptr) << c.what;
    input.TypeText("a");
    EXPECT_EQ(f.field->text(), "") << c.what;
    EXPECT_FALSE(input.Focus(f.field)) << c.what << ": cannot be focused again";
  }
}

TEST(InputFieldTest, ThePlaceholderShowsWhileEmptyAndTheCaretBlinksOnlyWithFocus) {
  FieldFixture f;
  auto& placeholder = f.Get("Field_Placeholder");
  auto& caret = f.Get("Field_Caret");
  f.world->RunFrames(1);
  EXPECT_TRUE(placeholder.activeSelf());
  EXPECT_FALSE(caret.activeSelf());
  f.Touch(120, 150);
  platform::CurrentInput().TypeText("<b>ab</b>");
  f.world->RunFrames(1);
  EXPECT_FALSE(placeholder.activeSelf());
  EXPECT_TRUE(caret.activeSelf());
  // Typed markup is shown as typed (cut at the limit of 8).
  auto& text = f.Comp<platform::Text>("Field_Text");
  EXPECT_EQ(text.text, "<b>ab</b");
  EXPECT_FALSE(text.richText);
  // The caret sits after the last letter, and blinks off after its half period.
  auto* rt = caret.GetComponent<platform::RectTransform>();
  ASSERT_TRUE(rt);
  EXPECT_GT(rt->anchoredPosition.x, 40);
  f.world->RunSeconds(InputField::kCaretBlinkS + 0.05);
  EXPECT_FALSE(caret.activeSelf());
  f.world->RunSeconds(InputField::kCaretBlinkS);
  EXPECT_TRUE(caret.activeSelf());
  platform::CurrentInput().Focus(nullptr);
  f.world->RunFrames(1);
  EXPECT_FALSE(caret.activeSelf());
}

TEST(InputFieldTest, AnInputNamingAMissingPartIsRefused) {
  std::string error;
  auto lib = platform::ViewLibrary::Parse(
      R"({"canvases": [{"name": "C", "children": [{"name": "F", "input": {"text": "Nope"}}]}]})", error);
  ASSERT_TRUE(lib) << error;
  TestWorld w;
  EXPECT_FALSE(lib->BuildCanvases(*w, error));
  EXPECT_NE(error.find("no text element 'Nope'"), std::string::npos) << error;
  EXPECT_EQ(platform::FindInScene(*w, "F"), nullptr);
}

}  // namespace
}  // namespace qor::test
