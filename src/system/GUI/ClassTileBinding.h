#pragma once
// The class tile of the options screen on its authored elements: each frame it copies what
// ClassMenuController shows (status text, button label and state, the tile's height, the
// button's place, the two fields and which of them has the focus) onto the elements, and
// hands what the pupil does (the button, typing in the fields, Return) to the controller.
// It sits on the tile's object beside the controller and finds the elements among the
// descendants by the names of ClassTileView; a missing one, or one without the expected
// component, is logged once and left out.
//
// The action button hangs from the tile's top edge: its bottom sits the state's button
// distance below that edge (ButtonClosed 196 units down in NotJoined, and so on). The fields
// are drawn only while the tile shows them and the options screen is up, so a field that
// is not seen never takes a touch.
#include <string>
#include <string_view>

#include "platform/scene/Component.h"
#include "system/ClassSystem/ClassMenuController.h"

namespace qor::platform {
class Button;
class GameObject;
class InputField;
class RectTransform;
class Text;
}  // namespace qor::platform

namespace qor {

class ClassTileBinding : public platform::Component {
 public:
  // Finds the elements and wires them to the controller on the same object (added when
  // missing).
  void Bind();
  ClassMenuController* controller() const { return controller_; }

 protected:
  void Update() override;

 private:
  template <class T>
  T* Find(const char* name, const char* kind);
  void Wire(platform::InputField* field);
  void Typed(platform::InputField* field, const std::string& text);
  void Apply();
  void ApplyField(platform::InputField* field, const std::string& text, bool shown, bool editable);
  void FollowFocus();

  ClassMenuController* controller_ = nullptr;
  platform::Text* status_ = nullptr;
  platform::Button* button_ = nullptr;
  platform::Text* label_ = nullptr;
  platform::InputField* code_ = nullptr;
  platform::InputField* name_ = nullptr;
  platform::RectTransform* tile_ = nullptr;
  ClassTileView::Focus appliedFocus_ = ClassTileView::Focus::None;
  bool pushing_ = false;  // the binding itself is setting a field's text
};

}  // namespace qor
