/*
 * Keeps the class tile's elements and ClassMenuController in step. Bind finds the elements and
 * subscribes to their events; these go to the controller, and Apply then writes the controller's
 * view back, as Update does each frame. A text the binding sets itself must not be taken for
 * typing, so pushing_ marks it to be ignored.
 */
#include "system/GUI/ClassTileBinding.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"

namespace qor {

using platform::GameObject;
using platform::InputField;
using Focus = ClassTileView::Focus;

namespace {

constexpr float kDisabledButtonAlpha = 0.45f;

}  // namespace

// Returns null and logs in both failing cases, with one warning for a missing element and another
// for one without the component, so users of the pointers have to test them.
template <class T>
T* ClassTileBinding::Find(const char* name, const char* kind) {
  GameObject* o = platform::FindByName(gameObject(), name);
  if (!o) {
    world().log().Warning(ClassTileView::MissingElementWarning(name));
    return nullptr;
  }
  T* c = o->GetComponent<T>();
  if (!c) world().log().Warning(ClassTileView::WrongKindWarning(name, kind));
  return c;
}

// Call it once per tile, since each call adds further subscriptions. The fields must be found
// before they are wired, because Wire tells them apart by comparing with code_.
void ClassTileBinding::Bind() {
  controller_ = gameObject().GetComponent<ClassMenuController>();
  if (!controller_) controller_ = &gameObject().AddComponent<ClassMenuController>();
  status_ = Find<platform::Text>(ClassTileView::StatusTextName, "Text");
  button_ = Find<platform::Button>(ClassTileView::JoinButtonName, "Button");
  label_ = Find<platform::Text>(ClassTileView::JoinLabelName, "Text");
  code_ = Find<InputField>(ClassTileView::CodeInputName, "InputField");
  name_ = Find<InputField>(ClassTileView::NameInputName, "InputField");
  tile_ = Find<platform::RectTransform>(ClassTileView::TileImageName, "RectTransform");
  if (status_) status_->richText = true;
  if (button_)
    subscriptions().Add(button_->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) {
      controller_->OnButton();
      Apply();
    }));
  Wire(code_);
  Wire(name_);
  Apply();
}

// Typed text goes through the controller's rules (the code in lower case) and comes back.
void ClassTileBinding::Wire(InputField* field) {
  if (!field) return;
  field->characterLimit = field == code_ ? ClassMenuController::CodeMaxCharacters : ClassMenuController::NameMaxCharacters;
  field->multiLine = false;
  subscriptions().Add(field->onValueChanged.Subscribe([this, field](const void*, const platform::TextEventArgs& e) {
    if (!pushing_) Typed(field, e.text);
  }));
  subscriptions().Add(field->onSubmit.Subscribe([this, field](const void*, const platform::TextEventArgs&) {
    if (field == code_) controller_->SubmitCode();
    else controller_->SubmitName();
    Apply();
  }));
}

void ClassTileBinding::Typed(InputField* field, const std::string& text) {
  if (field == code_) controller_->SetCodeText(text);
  else controller_->SetNameText(text);
  const std::string& kept = field == code_ ? controller_->view().codeText : controller_->view().nameText;
  if (kept == field->text()) return;
  // Replacing the text may move the caret, so its place is read before and put back after; typing
  // in the middle of a code then goes on where it was.
  const int caret = field->caretPosition();
  pushing_ = true;
  field->SetText(kept);
  field->SetCaretPosition(caret);
  pushing_ = false;
}

void ClassTileBinding::Update() {
  if (!controller_) return;
  // The controller learns first whether the status text is on screen, so the view applied next can
  // take it into account.
  controller_->SetStatusTextEnabled(status_ && status_->isActiveAndEnabled());
  Apply();
}

void ClassTileBinding::ApplyField(InputField* field, const std::string& text, bool shown, bool editable) {
  if (!field) return;
  if (field->gameObject().activeSelf() != shown) field->gameObject().SetActive(shown);
  field->interactable = editable;
  // An unchanged text is not set again, as this runs each frame and would otherwise disturb the
  // field being typed in.
  if (field->text() != text) {
    pushing_ = true;
    field->SetText(text);
    pushing_ = false;
  }
}

void ClassTileBinding::Apply() {
  if (!controller_) return;
  const ClassTileView& v = controller_->view();
  if (status_ && status_->text != v.statusText) status_->text = v.statusText;
  if (label_ && label_->text != v.buttonLabel) label_->text = v.buttonLabel;
  if (button_) {
    button_->interactable = v.buttonEnabled;
    if (auto* img = button_->gameObject().GetComponent<platform::Image>()) img->raycastTarget = v.buttonTakesTouches;
    if (auto* rt = button_->gameObject().GetComponent<platform::RectTransform>()) {
      // buttonY counts downwards from the tile's top edge, so 196 becomes -196.
      rt->anchoredPosition.y = -v.buttonY;
      // Dimmed only when the button is disabled but still takes touches; a disabled one that takes
      // none keeps alpha 1.
      rt->alpha = v.buttonEnabled || !v.buttonTakesTouches ? 1 : kDisabledButtonAlpha;
    }
  }
  if (tile_) tile_->sizeDelta.y = v.tileHeight;
  // Only a tile that is up shows its fields.
  const bool up = status_ && status_->isActiveAndEnabled();
  ApplyField(code_, v.codeText, v.inputsShown && up, v.inputsEditable);
  ApplyField(name_, v.nameText, v.inputsShown && up, v.inputsEditable);
  FollowFocus();
}

// appliedFocus_ holds the focus last agreed on. If the controller's wish differs from it, the
// controller wins and the input follows; otherwise a difference on screen came from the pupil and
// is reported to the controller.
void ClassTileBinding::FollowFocus() {
  auto& input = platform::CurrentInput();
  InputField* focused = input.focused();
  const Focus shown = focused && focused == code_ ? Focus::Code : focused && focused == name_ ? Focus::Name : Focus::None;
  const Focus wanted = controller_->view().focus;
  if (wanted != appliedFocus_) {
    // The controller moved the focus (opening the entry, Return in the code field, an error).
    appliedFocus_ = wanted;
    InputField* to = wanted == Focus::Code ? code_ : wanted == Focus::Name ? name_ : nullptr;
    if (to) input.Focus(to);
    else if (shown != Focus::None) input.Focus(nullptr);
    return;
  }
  if (shown != wanted) {
    // The pupil moved it (a touch on a field or elsewhere).
    controller_->SetFocus(shown);
    // Read back from the controller, which may have settled on another focus than the one
    // reported.
    appliedFocus_ = controller_->view().focus;
  }
}

}  // namespace qor
