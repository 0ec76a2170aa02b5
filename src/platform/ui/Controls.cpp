/*
 * Holds the behaviour of the slider and the text field. Field edits go through Add or Key, which
 * work on characters by way of a table of byte offsets, so a multi-byte UTF-8 character is never
 * split. Changed then restarts the caret's blink and raises the event. Display is separate: Update
 * copies the text, the placeholder's visibility and the caret's place to the linked objects once
 * per frame, so an edit touches none of them directly.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace qor::platform {

void Slider::SetValue(float v) {
  // std::clamp needs ordered bounds, so a maximum below the minimum is raised to it: a range of 5
  // to 2 yields 5.
  const float clamped = std::clamp(v, minValue, std::max(minValue, maxValue));
  if (clamped == value) return;
  value = clamped;
  onValueChanged.Raise(this, {value});
}

// ---- text entry -------------------------------------------------------------------------------

namespace {

// UTF-8 bytes after a character's first have 10 as their top bits. In æ (C3 A6), A6 & C0 is 80,
// while C3 & C0 is C0.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets of the character starts of `text`, and its length at the end. A stray
// continuation byte belongs to the character before it.
std::vector<std::size_t> Starts(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsContinuation(text[i]) || out.empty()) out.push_back(i);
  out.push_back(text.size());
  return out;
}

// The closing offset is no character: "aæ" gives {0, 1, 3} and counts 2, and an empty text gives
// {0} and counts 0.
int Count(std::string_view text) { return static_cast<int>(Starts(text).size()) - 1; }

bool IsLineBreak(std::string_view ch) { return ch == "\n" || ch == "\r"; }

}  // namespace

int InputField::characterCount() const { return Count(text_); }

void InputField::SetCaretPosition(int characters) {
  caret_ = std::clamp(characters, 0, characterCount());
  // Restarts the blink in its visible half, so the caret shows at once after a move.
  blink_ = 0;
}

void InputField::Changed() {
  blink_ = 0;
  onValueChanged.Raise(this, {text_});
}

void InputField::SetText(std::string_view text) {
  const std::string before = std::move(text_);
  // A moved-from string has an unspecified value, so it is cleared before Add inserts into it.
  text_.clear();
  caret_ = 0;
  Add(text);
  caret_ = characterCount();
  if (text_ != before) Changed();
}

void InputField::Insert(std::string_view typed) {
  if (Add(typed)) Changed();
}

// Returns whether anything went in and raises no event, so SetText can compare the whole old and
// new text and raise at most one.
bool InputField::Add(std::string_view typed) {
  const auto starts = Starts(text_);
  // The byte offset is taken before the loop moves caret_, since the characters go in as one block
  // at the old caret.
  const std::size_t at = starts[static_cast<std::size_t>(std::clamp(caret_, 0, characterCount()))];
  std::string added;
  int count = characterCount();
  const auto typedStarts = Starts(typed);
  for (std::size_t i = 0; i + 1 < typedStarts.size(); ++i) {
    const std::string_view ch = typed.substr(typedStarts[i], typedStarts[i + 1] - typedStarts[i]);
    // A dropped line break is skipped before the limit test and uses up no room. With a limit of 5
    // and 4 characters held, typing "\nab" adds just "a".
    if (!multiLine && IsLineBreak(ch)) continue;
    if (characterLimit > 0 && count >= characterLimit) break;
    added += ch;
    ++count;
    ++caret_;
  }
  if (added.empty()) return false;
  text_.insert(at, added);
  return true;
}

void InputField::Key(EditKey key) {
  // These offsets describe the text before the edit and must not be used after an erase.
  const auto starts = Starts(text_);
  const int n = static_cast<int>(starts.size()) - 1;
  caret_ = std::clamp(caret_, 0, n);
  const auto at = [&](int c) { return starts[static_cast<std::size_t>(c)]; };
  switch (key) {
    case EditKey::Backspace:
      if (caret_ == 0) return;
      // Erases a whole character: in "aæ" with the caret at 2, the offsets 1 and 3 remove two
      // bytes, and the caret goes to 1.
      text_.erase(at(caret_ - 1), at(caret_) - at(caret_ - 1));
      --caret_;
      Changed();
      break;
    case EditKey::Delete:
      if (caret_ == n) return;
      text_.erase(at(caret_), at(caret_ + 1) - at(caret_));
      Changed();
      break;
    case EditKey::Return:
      if (multiLine) {
        // Goes through Insert, so a line break counts towards the character limit too.
        Insert("\n");
      } else {
        onSubmit.Raise(this, {text_});
      }
      break;
    case EditKey::Left: SetCaretPosition(caret_ - 1); break;
    case EditKey::Right: SetCaretPosition(caret_ + 1); break;
    case EditKey::Home: SetCaretPosition(0); break;
    case EditKey::End: SetCaretPosition(n); break;
  }
}

bool InputField::focused() const { return CurrentInput().focused() == this; }

float InputField::PrefixWidth(int characters) {
  if (!textComponent) return 0;
  const auto starts = Starts(text_);
  const std::size_t end = starts[static_cast<std::size_t>(std::clamp(characters, 0, characterCount()))];
  return CurrentView().fonts().Measure(std::string_view(text_).substr(0, end), textComponent->fontSize,
                                       textComponent->bold);
}

// Measures the text up to each boundary. With widths 0, 10 and 22 and a touch at 14, the distances
// are 14, 4 and 8, so the caret goes to 1. On a tie the earlier boundary stays; without a text
// component all widths are 0 and the result is 0.
int InputField::CaretForX(float referenceX) {
  const int n = characterCount();
  int best = n;
  float bestDistance = INFINITY;
  for (int c = 0; c <= n; ++c) {
    const float d = std::fabs(PrefixWidth(c) - referenceX);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

void InputField::Update() {
  if (textComponent && textComponent->text != text_) textComponent->text = text_;
  if (placeholder) {
    const bool empty = text_.empty();
    if (placeholder->activeSelf() != empty) placeholder->SetActive(empty);
  }
  if (!caret) return;
  const bool hasFocus = focused();
  // Unscaled time keeps the caret blinking when game time is slowed or stopped.
  blink_ = hasFocus ? blink_ + world().clock().unscaledDeltaTime : 0;
  // One cycle lasts 1.06 s: shown for the first 0.53 s, hidden for the rest.
  const bool on = hasFocus && std::fmod(blink_, 2 * kCaretBlinkS) < kCaretBlinkS;
  if (caret->activeSelf() != on) caret->SetActive(on);
  if (auto* rt = caret->GetComponent<RectTransform>(); rt && on) rt->anchoredPosition.x = PrefixWidth(caret_);
}

}  // namespace qor::platform
