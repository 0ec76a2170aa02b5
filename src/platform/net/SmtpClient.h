#pragma once
// Mail submission over SMTP on the main loop: Send returns a routine that moves one transfer
// on once per frame, without blocking and without a thread, and calls back once at its end.
//
// The connection must be upgraded with STARTTLS before anything else is said: a server that
// does not offer it is refused before the credentials go out. The server's certificate and
// host name are verified against the system's CA store (plus `extraCaFile`, one more trusted
// CA, as tests use); nothing turns the verification off. The error text of a failure comes
// from the transfer library and never holds the password.
//
// Compose writes the message as RFC 5322 text with CRLF line ends: the subject as an encoded
// word when it is not plain printable ASCII (so a typed line break cannot start a header of
// its own), the body in UTF-8 as base64 lines, so any line length and any character go
// through unchanged. Addresses holding a line break or angle brackets are refused.
#include <functional>
#include <string>

#include "platform/core/Routine.h"

namespace qor::platform {

struct MailMessage {
  std::string from, to, subject, body;
};

struct SmtpSettings {
  std::string server;  // "host:port" of the submission server
  std::string username, password;
  double timeoutSeconds = 30;
  std::string extraCaFile;
};

struct SmtpResult {
  bool ok = false;
  std::string error;  // empty on success
};

class SmtpClient {
 public:
  using Done = std::function<void(const SmtpResult&)>;

  static Routine Send(SmtpSettings settings, MailMessage message, Done onDone);
  // The message's wire text; `date` is its RFC 5322 Date value.
  static std::string Compose(const MailMessage& message, const std::string& date);
  static std::string Base64(std::string_view bytes);
  // Why an address cannot be used, or empty when it can.
  static std::string AddressProblem(std::string_view address);
};

}  // namespace qor::platform
