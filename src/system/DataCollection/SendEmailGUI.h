#pragma once
// The logic of the small research form: the participant id typed into its input field, and
// its three buttons (keep the id, keep it and mail the record, hand the record to the mail
// program). The screen that draws the form binds its input to `inputField` and shows
// Sending() and StatusText(); nothing here draws.
#include <string>

#include "platform/scene/Component.h"

namespace qor {

class SendEmailGUI : public platform::Component {
 public:
  std::string inputField;

  void SaveID();
  void SendEmail();
  // The link handed to the mail program; empty when none was.
  std::string PrepareMailto();

  bool Sending() const;
  // The Danish line about the last mail, or empty before the first.
  std::string StatusText() const;
  // The same line where it is kept; none without a record in the scene.
  const std::string* StatusLine() const;
};

}  // namespace qor
