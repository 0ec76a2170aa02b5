#pragma once
// The interactive parts of the view layer. `Button` raises `onClick` when a touch that
// went down on its element comes up on it while it is interactable. `Slider` takes a
// value between `minValue` and `maxValue` from a touch dragged across its element
// (left to right) while interactable, and raises `onValueChanged`. `FadeGroup` fades a
// subtree: its alpha multiplies every opacity below it; with `interactable` cleared no
// control below it reacts, and with `blocksRaycasts` cleared touches pass through it to
// what lies beneath.
//
// `InputField` is a text entry: the text it holds (UTF-8), a caret counted in characters
// (a Danish æ is one character, two bytes), at most `characterLimit` characters, one line
// unless `multiLine`. It takes typed text and editing keys only while it has the view's
// focus (see ViewInput) and is editable; it shows its text on `textComponent`, the
// `placeholder` while empty, and a blinking `caret` while focused.
#include <string>
#include <string_view>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace qor::platform {

class GameObject;
class Text;

struct ClickEventArgs {};
struct ValueEventArgs {
  float value = 0;
};

class Button : public Component {
 public:
  bool interactable = true;
  Event<ClickEventArgs> onClick;
};

class Slider : public Component {
 public:
  bool interactable = true;
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  Event<ValueEventArgs> onValueChanged;
  // Sets the value, clamped to the range; raises the event when it changed.
  void SetValue(float v);
  float Normalized() const { return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0; }
};

class FadeGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

struct TextEventArgs {
  std::string text;
};

enum class EditKey { Backspace, Delete, Return, Left, Right, Home, End };

class InputField : public Component {
 public:
  static constexpr float kCaretBlinkS = 0.53f;

  bool interactable = true;
  bool readOnly = false;
  int characterLimit = 0;  // characters; 0: no limit
  bool multiLine = false;
  Text* textComponent = nullptr;
  GameObject* placeholder = nullptr;
  GameObject* caret = nullptr;
  Event<TextEventArgs> onValueChanged;  // every change of the text, typed or set
  Event<TextEventArgs> onSubmit;        // Return in a one-line field

  const std::string& text() const { return text_; }
  // The whole text by the field's rules (line breaks of a one-line field dropped, cut at
  // the limit); the caret goes to its end. Raises onValueChanged when the text changed.
  void SetText(std::string_view text);
  // Characters before the caret.
  int caretPosition() const { return caret_; }
  void SetCaretPosition(int characters);
  int characterCount() const;

  // Takes focus, typing and keys: what ViewInput hands to the focused field.
  bool Editable() const { return interactable && !readOnly && isActiveAndEnabled(); }
  // Inserts at the caret as much of `typed` as the limit leaves room for (whole characters).
  void Insert(std::string_view typed);
  void Key(EditKey key);
  bool focused() const;

  // Where the caret goes for a touch at `referenceX` (reference units from the left edge of
  // the text element): the nearest boundary between characters.
  int CaretForX(float referenceX);

 protected:
  void Update() override;

 private:
  void Changed();
  bool Add(std::string_view typed);
  float PrefixWidth(int characters);
  std::string text_;
  int caret_ = 0;
  float blink_ = 0;
};

// A root of drawing: view elements under it are drawn when it is in the scene. Canvases are
// drawn in ascending `sortOrder` (overlay layers above screens), and within one canvas in
// the order of the tree (later siblings on top). A canvas on an element inside another
// canvas lifts that element with its subtree out of its parent's drawing into its own order,
// placed where its parents put it; touches follow the drawing order.
class Canvas : public Component {
 public:
  int sortOrder = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace qor::platform
