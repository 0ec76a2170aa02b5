/*
 * Connects the controls on the research card to SendEmailGUI and mirrors that form's state on
 * screen. Bind looks up the parts and subscribes to them; typed text and clicks then flow into the
 * form, and Update reads its sending state and status line back each frame. Until Bind has run,
 * Update does nothing.
 */
#include "system/GUI/ResearchForm.h"

#include <string>
#include <string_view>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DataCollection/SendEmailGUI.h"

namespace qor {

using platform::GameObject;

namespace {

// Logs and returns null if either the element or its component is missing, so the form keeps
// working with the parts it has.
template <class T>
T* Part(GameObject& root, const char* name) {
  GameObject* o = platform::FindByName(root, name);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (!c) root.world().log().Warning(std::string("[GUI] The research form has no ") + name + ".");
  return c;
}

}  // namespace

void ResearchForm::Bind() {
  form_ = gameObject().GetComponent<SendEmailGUI>();
  if (!form_) form_ = &gameObject().AddComponent<SendEmailGUI>();
  card_ = gameObject().GetComponent<platform::Image>();
  input_ = Part<platform::InputField>(gameObject(), InputName);
  send_ = Part<platform::Button>(gameObject(), SendButtonName);
  mailto_ = Part<platform::Button>(gameObject(), MailtoButtonName);
  status_ = Part<platform::Text>(gameObject(), StatusName);
  if (input_) {
    input_->characterLimit = static_cast<int>(DataCollection::MaxIdInFileName);
    subscriptions().Add(input_->onValueChanged.Subscribe([this](const void*, const platform::TextEventArgs& e) {
      // Stored before SaveID, which takes no argument.
      form_->inputField = e.text;
      form_->SaveID();
    }));
    subscriptions().Add(input_->onSubmit.Subscribe([this](const void*, const platform::TextEventArgs&) { form_->SaveID(); }));
  }
  if (send_)
    subscriptions().Add(send_->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) {
      // The mail program line outranks the mail status in Update, so it would hide the outcome of
      // this send if it stayed.
      mailtoLine_.clear();
      form_->SendEmail();
    }));
  if (mailto_)
    subscriptions().Add(mailto_->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) {
      mailtoLine_ = !form_->PrepareMailto().empty() ? MailtoOpened : MailtoFailed;
    }));
}

void ResearchForm::Update() {
  if (!form_) return;
  // Without a card image this is false and the field stays hidden.
  const bool up = card_ && card_->isActiveAndEnabled();
  if (input_ && input_->gameObject().activeSelf() != up) input_->gameObject().SetActive(up);
  // Disabled during a send, so the button cannot start a second one.
  if (send_) send_->interactable = !form_->Sending();
  if (status_) {
    // Read without a copy each frame: a still form allocates nothing.
    const std::string* mail = form_->StatusLine();
    // The first match wins: sending, then the mail program's result, then the last mail's status,
    // and the hint if none applies. The view refers to constants or strings that outlive this
    // block.
    std::string_view line = Hint;
    if (form_->Sending()) line = SendingText;
    else if (!mailtoLine_.empty()) line = mailtoLine_;
    else if (mail && !mail->empty()) line = *mail;
    if (status_->text != line) status_->text = line;
  }
}

}  // namespace qor
