/*
 * Turns a PromptData into a dialog on screen and a button press into one answer. SetupPrompt fills
 * the texts, starts the entry animation and subscribes the buttons; a press goes through Confirmed
 * or Declined to Answer, which closes the dialog and only then reports to PromptSystem. Elements
 * that were not found stay null and are skipped throughout.
 */
#include "system/GUI/PromptViews.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/GUI/PromptSystem.h"

namespace qor {

namespace {

void SetText(platform::GameObject* element, const std::string& text) {
  if (!element) return;
  if (auto* t = element->GetComponent<platform::Text>()) t->text = text;
}

// The dialog's own full-screen element takes the touches meant for the screens below.
void BlockBelow(platform::GameObject& root, bool block) {
  if (auto* img = root.GetComponent<platform::Image>()) img->raycastTarget = block;
}

// Gives an empty subscription when the element or its Button is missing. The view stores the
// result so that Unbind can end it.
platform::Subscription BindButton(platform::GameObject* element, std::function<void()> onPress) {
  auto* b = element ? element->GetComponent<platform::Button>() : nullptr;
  if (!b) return {};
  return b->onClick.Subscribe([onPress = std::move(onPress)](const void*, const platform::ClickEventArgs&) { onPress(); });
}

}  // namespace

void PromptView::AnimateGUI(const std::vector<platform::GameObject*>& elements, const std::string& trigger) {
  for (platform::GameObject* e : elements)
    if (auto* a = e ? e->GetComponent<platform::Animator>() : nullptr) a->SetTrigger(trigger);
}

void PromptView::ChangeButtonStates(const std::vector<platform::GameObject*>& elements, bool state) {
  for (platform::GameObject* e : elements) {
    if (!e) continue;
    if (auto* b = e->GetComponent<platform::Button>()) b->interactable = state;
    if (auto* img = e->GetComponent<platform::Image>()) img->raycastTarget = state;
    if (auto* s = e->GetComponent<platform::Slider>()) s->interactable = state;
  }
}

void PromptView::BindElements(platform::GameObject& root, const std::string& prefix) {
  backgroundImage = platform::FindByName(root, prefix + "Background");
  title = platform::FindByName(root, prefix + "Title");
  description = platform::FindByName(root, prefix + "Text");
  confirm_Button = platform::FindByName(root, prefix + "Confirm");
}

void PromptChoiceObj::BindElements(platform::GameObject& root, const std::string& prefix) {
  PromptView::BindElements(root, prefix);
  cancel_Button = platform::FindByName(root, prefix + "Cancel");
}

void PromptView::SetupPrompt(const PromptData& data) {
  // Kept because the answer must carry the identifier back, long after the caller's data may be
  // gone.
  currentData = data;
  SetText(title, data.title);
  SetText(description, data.description);
  // Buttons is virtual, so a warning animates four elements and a choice five.
  std::vector<platform::GameObject*> elements{backgroundImage, title, description};
  for (platform::GameObject* b : Buttons()) elements.push_back(b);
  AnimateGUI(elements, "promptIn");
  // Ends the bindings of an earlier setup, so one press is not handled twice.
  Unbind();
  Bind();
  showing_ = true;
  BlockBelow(gameObject(), true);
  ChangeButtonStates(Buttons(), true);
}

void PromptView::Bind() { confirmBinding_ = BindButton(confirm_Button, [this] { Confirmed(); }); }

void PromptChoiceObj::Bind() {
  PromptView::Bind();
  cancelBinding_ = BindButton(cancel_Button, [this] { Declined(); });
}

void PromptView::Unbind() {
  confirmBinding_.Reset();
  cancelBinding_.Reset();
}

void PromptView::Confirmed() { Answer(true, confirm_Button, nullptr); }

// Names both buttons, whereas Confirmed passes null for the other one because the base view knows
// no cancel button.
void PromptChoiceObj::Declined() { Answer(false, cancel_Button, confirm_Button); }

void PromptView::Answer(bool confirmed, platform::GameObject* selected, platform::GameObject* notSelected) {
  // Drops a second press, such as both buttons hit in the same frame.
  if (!showing_) return;
  showing_ = false;
  // The interface click comes from the button itself (every screen button plays it).
  AnimateGUI({backgroundImage, title, description}, "promptOut");
  AnimateGUI({selected}, "promptButtonSelectedOut");
  // Only a choice has a button left over. After a confirm, notSelected arrives null and becomes
  // the cancel button; after a decline it is already the confirm button.
  if (auto* choice = dynamic_cast<PromptChoiceObj*>(this)) {
    if (!notSelected && selected == confirm_Button) notSelected = choice->cancel_Button;
    AnimateGUI({notSelected}, "promptButtonNotSelectedOut");
  }
  ChangeButtonStates(Buttons(), false);
  BlockBelow(gameObject(), false);
  Unbind();
  // Copied because the feedback may show the next prompt on this same view, and SetupPrompt would
  // then overwrite currentData. For the same reason the call comes last: closing steps after it
  // would disable the new dialog's buttons.
  const PromptData answered = currentData;
  PromptSystem::PromptFeedback(answered, confirmed);
}

}  // namespace qor
