/*
 * Ties the research form to DataCollection: both mail actions store the typed id first, and the
 * status queries give false, null or empty text without an instance.
 */
#include "system/DataCollection/SendEmailGUI.h"

#include "system/DataCollection/DataCollection.h"

namespace qor {

void SendEmailGUI::SaveID() { DataCollection::SetParticpantID(inputField); }

void SendEmailGUI::SendEmail() {
  SaveID();
  DataCollection::SendMail();
}

std::string SendEmailGUI::PrepareMailto() {
  SaveID();
  return DataCollection::PrepareMailto();
}

bool SendEmailGUI::Sending() const {
  const auto* d = DataCollection::Instance();
  return d && d->mail.Sending();
}

// The pointer leads into the instance's mail account and is valid no longer than that instance.
const std::string* SendEmailGUI::StatusLine() const {
  const auto* d = DataCollection::Instance();
  return d ? &d->mail.StatusText() : nullptr;
}

std::string SendEmailGUI::StatusText() const {
  const auto* d = DataCollection::Instance();
  return d ? d->mail.StatusText() : std::string();
}

}  // namespace qor
