#pragma once
// The two dialog views of the prompt service. A view shows one `PromptData` at a time: its
// title and text, the "promptIn" animation on its elements and interactable buttons. The
// first press of a button answers it: the elements animate out, the buttons stop taking
// touches, both handlers are unbound and the answer goes to PromptSystem.PromptFeedback,
// so each SetupPrompt yields exactly one answer. While it is shown the view's own
// full-screen element takes the touches meant for the screens below (the dialog is modal).
// `PromptWarningObj` has only the confirm button; `PromptChoiceObj` adds cancel.
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "system/GUI/PromptData.h"

namespace qor {

class PromptView : public platform::Component {
 public:
  platform::GameObject* backgroundImage = nullptr;
  platform::GameObject* title = nullptr;
  platform::GameObject* description = nullptr;
  platform::GameObject* confirm_Button = nullptr;
  PromptData currentData;

  void SetupPrompt(const PromptData& data);
  void Confirmed();
  // True from SetupPrompt to the answer.
  bool Showing() const { return showing_; }

  // Fires `trigger` on each element's animator (playback speed untouched).
  static void AnimateGUI(const std::vector<platform::GameObject*>& elements, const std::string& trigger);
  // Button interactable, image raycast target and slider interactable, for those present.
  static void ChangeButtonStates(const std::vector<platform::GameObject*>& elements, bool state);

  // Takes its elements from the children named <prefix>Background, <prefix>Title,
  // <prefix>Text, <prefix>Confirm and (choice) <prefix>Cancel below `root`.
  virtual void BindElements(platform::GameObject& root, const std::string& prefix);

 protected:
  virtual std::vector<platform::GameObject*> Buttons() const { return {confirm_Button}; }
  void Answer(bool confirmed, platform::GameObject* selected, platform::GameObject* notSelected);
  virtual void Bind();
  void Unbind();

  platform::Subscription confirmBinding_;
  platform::Subscription cancelBinding_;
  bool showing_ = false;
};

class PromptWarningObj : public PromptView {};

class PromptChoiceObj : public PromptView {
 public:
  platform::GameObject* cancel_Button = nullptr;
  void Declined();
  void BindElements(platform::GameObject& root, const std::string& prefix) override;

 protected:
  std::vector<platform::GameObject*> Buttons() const override { return {confirm_Button, cancel_Button}; }
  void Bind() override;
};

}  // namespace qor
