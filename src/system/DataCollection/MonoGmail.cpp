/*
 * Sends the research mail through the platform's SMTP client, one at a time, with the password
 * kept in the credential store. SendMail checks the account, starts the send on the world's
 * scheduler and leaves sending_ set until the callback reaches Finished. Finished clears the flag
 * and writes the outcome to the log and the status line.
 */
#include "system/DataCollection/MonoGmail.h"

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/net/SmtpClient.h"
#include "platform/storage/CredentialStore.h"

namespace qor {

using platform::World;

namespace {

platform::CredentialStore* Store() { return World::Current().services().Find<platform::CredentialStore>(); }

}  // namespace

// An empty password erases the credential. The result is false when there is no store, otherwise
// it is the store's own answer.
bool MonoGmail::SetSenderPassword(const std::string& password) {
  auto* store = Store();
  if (!store) return false;
  return password.empty() ? store->Erase(PasswordCredentialName) : store->Put(PasswordCredentialName, password);
}

bool MonoGmail::HasSenderPassword() const {
  const auto* store = Store();
  const auto secret = store ? store->Get(PasswordCredentialName) : std::nullopt;
  return secret && !secret->empty();
}

// A colon counts as a port separator when it follows a closing bracket or is the single colon in
// an unbracketed name. "host:25" stays as it is, "host" becomes "host:587", and "[::1]" becomes
// "[::1]:587" because its last colon lies inside the brackets. Empty input comes back empty.
std::string MonoGmail::SubmissionAddress(const std::string& server) {
  const auto bracket = server.rfind(']');
  const auto colon = server.rfind(':');
  const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket) &&
                       (server.front() == '[' || server.find(':') == colon);
  return hasPort || server.empty() ? server : server + ":" + std::to_string(SubmissionPort);
}

void MonoGmail::SendMail() {
  World& world = World::Current();
  if (sending_) {
    world.log().Warning("mono_gmail: a mail is already on its way; this one is not sent.");
    return;
  }
  const auto* store = Store();
  const auto password = store ? store->Get(PasswordCredentialName) : std::nullopt;
  if (SenderAddress.empty() || RecipientAddress.empty() || smtpServer.empty() || !password || password->empty()) {
    world.log().Warning(NoAccountWarning);
    status_ = "Ikke sendt: ingen afsenderkonto.";
    return;
  }
  platform::SmtpSettings settings;
  settings.server = SubmissionAddress(smtpServer);
  settings.username = SenderAddress;
  settings.password = *password;
  if (const auto* http = world.services().Find<platform::HttpService>()) settings.extraCaFile = http->settings().extraCaFile;
  platform::MailMessage message{SenderAddress, RecipientAddress, subject, body};
  // Set before Start, so that a callback arriving early is not overwritten by "Sender …".
  sending_ = true;
  status_ = "Sender …";
  // The callback holds a raw `this` and tests this token before using it.
  std::weak_ptr<void> alive = alive_;
  world.scheduler().Start(
      platform::SmtpClient::Send(std::move(settings), std::move(message),
                                 [this, alive](const platform::SmtpResult& r) {
                                   if (!alive.expired()) Finished(r.ok, r.error);
                                 }),
      alive_, [] { return std::string("mono_gmail"); });
}

void MonoGmail::Finished(bool ok, const std::string& error) {
  sending_ = false;
  auto& log = World::Current().log();
  if (ok) {
    log.Info("success");
    status_ = "Sendt.";
    return;
  }
  log.Warning("mono_gmail: the mail was not sent: " + error);
  status_ = "Ikke sendt: " + error;
}

}  // namespace qor
