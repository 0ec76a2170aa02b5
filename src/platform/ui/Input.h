#pragma once
// Touch input of the view: one finger (the mouse stands in for it on a desktop). A touch
// that goes down lands on the topmost raycast target under it (see View); the button or
// slider on that element or its nearest ancestor takes the touch. A button clicks when the
// touch comes up over the same button while it, and every fade group above it, is
// interactable; a slider follows the finger while pressed. Every touch is also raised as a
// pointer event, for gesture recognisers that read the raw finger.
//
// The view has at most one focused text field (InputField). A touch that goes down on an
// editable field focuses it and puts its caret where the finger is; a touch anywhere else
// takes the focus away. Typed text (TypeText, from the keyboard's text events) and editing
// keys (PressKey) go to the focused field; without one they do nothing. A field that stops
// being editable (hidden, disabled, read-only, destroyed) loses the focus.
#include <memory>
#include <string_view>

#include "platform/core/Event.h"
#include "platform/ui/Geometry.h"

namespace qor::platform {

class Button;
class GameObject;
class InputField;
enum class EditKey;
class Slider;
class View;

enum class PointerPhase { Down, Move, Up };

struct PointerEventArgs {
  PointerPhase phase = PointerPhase::Down;
  Vec2 position;        // window pixels
  Vec2 startPosition;   // where the touch went down
  GameObject* target = nullptr;  // the raycast target under the finger, if any
};

class ViewInput {
 public:
  explicit ViewInput(View& view) : view_(view) {}

  void TouchDown(Vec2 windowPoint);
  void TouchMove(Vec2 windowPoint);
  void TouchUp(Vec2 windowPoint);
  bool touching() const { return touching_; }

  // The focused field while it is editable; null otherwise.
  InputField* focused();
  // Focuses `field` (null: none) when it is editable; false when it is not.
  bool Focus(InputField* field);
  void TypeText(std::string_view utf8);
  void PressKey(EditKey key);

  Event<PointerEventArgs> pointer;

 private:
  GameObject* TargetAt(Vec2 p, bool& interactable);
  void DragSlider(Vec2 p);
  View& view_;
  bool touching_ = false;
  Vec2 start_;
  Button* button_ = nullptr;
  std::weak_ptr<void> buttonAlive_;
  Slider* slider_ = nullptr;
  std::weak_ptr<void> sliderAlive_;
  GameObject* sliderObject_ = nullptr;
  InputField* focused_ = nullptr;
  std::weak_ptr<void> focusedAlive_;
};

// The input of the current world's view (created on first use).
ViewInput& CurrentInput();

}  // namespace qor::platform
