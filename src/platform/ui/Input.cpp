/*
 * Turns touches, typed text and keys into actions on the view's controls. TouchDown picks the
 * element under the finger, settles the focus and remembers the button and slider found there;
 * TouchMove drags that slider; TouchUp decides on the click. The remembered controls can be
 * destroyed between calls, so their alive tokens are tested before the pointers are used. Pointer
 * listeners are told last, after the controls have reacted.
 */
#include "platform/ui/Input.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace qor::platform {

namespace {
// Static is called without arguments, so this wrapper supplies the view that ViewInput is built
// with.
struct InputHolder {
  ViewInput input{World::Current().Static<View>()};
};
}  // namespace

ViewInput& CurrentInput() { return World::Current().Static<InputHolder>().input; }

GameObject* ViewInput::TargetAt(Vec2 p, bool& interactable) {
  view_.Build();
  const HitTarget* hit = view_.Pick(p);
  // A miss yields a null target and false, so callers test both before searching the parents for a
  // control.
  interactable = hit && hit->interactable;
  return hit ? hit->object : nullptr;
}

void ViewInput::TouchDown(Vec2 p) {
  touching_ = true;
  start_ = p;
  bool interactable = false;
  GameObject* target = TargetAt(p, interactable);
  button_ = nullptr;
  slider_ = nullptr;
  InputField* field = target && interactable ? target->GetComponentInParent<InputField>() : nullptr;
  if (field && field->Editable()) {
    Focus(field);
    if (field->textComponent) {
      // The offset is turned from window pixels into reference units: a touch at 150 on text
      // starting at 100, at scale 0.5, is 100 units in.
      const Rect r = view_.WindowRect(field->textComponent->gameObject());
      field->SetCaretPosition(field->CaretForX((p.x - r.x) / view_.scale().scale));
    }
  } else {
    // A touch on anything but an editable field takes the focus away.
    Focus(nullptr);
  }
  if (target && interactable) {
    if ((button_ = target->GetComponentInParent<Button>())) buttonAlive_ = button_->AliveToken();
    if ((slider_ = target->GetComponentInParent<Slider>())) {
      sliderAlive_ = slider_->AliveToken();
      sliderObject_ = &slider_->gameObject();
      // The slider jumps to the touch at once, without waiting for a move.
      DragSlider(p);
    }
  }
  pointer.Raise(this, {PointerPhase::Down, p, start_, target});
}

void ViewInput::TouchMove(Vec2 p) {
  if (!touching_) return;
  DragSlider(p);
  bool interactable = false;
  GameObject* target = TargetAt(p, interactable);
  pointer.Raise(this, {PointerPhase::Move, p, start_, target});
}

void ViewInput::TouchUp(Vec2 p) {
  if (!touching_) return;
  touching_ = false;
  DragSlider(p);
  bool interactable = false;
  GameObject* target = TargetAt(p, interactable);
  Button* over = target && interactable ? target->GetComponentInParent<Button>() : nullptr;
  // The token is tested before the pressed button is compared or read, since it may have been
  // destroyed while the finger was down.
  Button* pressed = buttonAlive_.expired() ? nullptr : button_;
  button_ = nullptr;
  slider_ = nullptr;
  // The button's state is read again here, so one disabled during the hold does not click, even
  // though it could be pressed.
  if (pressed && over == pressed && pressed->interactable && pressed->isActiveAndEnabled())
    pressed->onClick.Raise(pressed, {});
  pointer.Raise(this, {PointerPhase::Up, p, start_, target});
}

InputField* ViewInput::focused() {
  // Focus is dropped on the first query after the field dies or stops being editable, and does not
  // return by itself. The token comes first because Editable reads the field.
  if (focused_ && (focusedAlive_.expired() || !focused_->Editable())) {
    focused_ = nullptr;
    focusedAlive_.reset();
  }
  return focused_;
}

bool ViewInput::Focus(InputField* field) {
  // A refused field leaves the present focus as it was; null clears it.
  if (field && !field->Editable()) return false;
  focused_ = field;
  focusedAlive_ = field ? field->AliveToken() : std::weak_ptr<void>();
  return true;
}

void ViewInput::TypeText(std::string_view utf8) {
  if (auto* f = focused()) f->Insert(utf8);
}

void ViewInput::PressKey(EditKey key) {
  if (auto* f = focused()) f->Key(key);
}

// Works from the slider picked at touch down, so dragging goes on when the finger leaves its
// element. With a left edge of 100, a width of 200 and a range of 0 to 10, a touch at 150 gives t
// 0.25 and the value 2.5; beyond the edges t stays at 0 or 1.
void ViewInput::DragSlider(Vec2 p) {
  if (!slider_ || sliderAlive_.expired() || !slider_->interactable) return;
  const Rect r = view_.WindowRect(*sliderObject_);
  // An element without width would make the division below meaningless, so the value is left
  // alone.
  if (r.w <= 0) return;
  float t = (p.x - r.x) / r.w;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  slider_->SetValue(slider_->minValue + t * (slider_->maxValue - slider_->minValue));
}

}  // namespace qor::platform
