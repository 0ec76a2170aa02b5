#pragma once
// The research form of the options screen ("Forskning"): the participant id typed into its
// field, a button that mails the research record and one that hands it to the mail program,
// and a line about the last mail. It sits on the form's card beside the form's logic
// (SendEmailGUI): the typed id is kept as the participant id as it is typed, and Return in
// the field keeps it too. The field is drawn only while the card is up, so a field that is
// not seen never takes a touch.
#include "platform/scene/Component.h"

namespace qor::platform {
class Button;
class Image;
class InputField;
class Text;
}  // namespace qor::platform

namespace qor {

class SendEmailGUI;

class ResearchForm : public platform::Component {
 public:
  static constexpr const char* InputName = "OptionsResearch_Input";
  static constexpr const char* SendButtonName = "OptionsResearch_SendButton";
  static constexpr const char* MailtoButtonName = "OptionsResearch_MailButton";
  static constexpr const char* StatusName = "OptionsResearch_Status";
  static constexpr const char* Hint = "Data gemmes på telefonen efter hver udfordring.";
  static constexpr const char* SendingText = "Sender data ...";
  static constexpr const char* MailtoOpened = "Mailprogrammet er åbnet med dine data.";
  static constexpr const char* MailtoFailed = "Intet mailprogram tog imod. Data ligger stadig på telefonen.";

  // Finds the elements below its object and wires them.
  void Bind();
  SendEmailGUI* form() const { return form_; }

 protected:
  void Update() override;

 private:
  SendEmailGUI* form_ = nullptr;
  platform::InputField* input_ = nullptr;
  platform::Button* send_ = nullptr;
  platform::Button* mailto_ = nullptr;
  platform::Text* status_ = nullptr;
  platform::Image* card_ = nullptr;
  std::string mailtoLine_;  // after the mail program was asked, until a mail is sent
};

}  // namespace qor
