#pragma once
// The research record's mail account: the subject and body of the next mail, and the
// settings of the account it goes out through (the SMTP submission server, the sender and
// the recipient). All are empty in this build, so nothing is mailed until an account is set.
//
// The sender's password is never a setting in the open: SetSenderPassword keeps it in the
// protected credential store, it is read from there only to send, and it never reaches the
// log. Mail goes through SmtpClient (STARTTLS required, the certificate verified; the HTTP
// service's extra trusted CA, if the host set one, is trusted here too). One mail at a time.
#include <memory>
#include <string>

namespace qor {

class MonoGmail {
 public:
  static constexpr const char* PasswordCredentialName = "researchMailPassword";
  static constexpr const char* NoAccountWarning =
      "mono_gmail: ingen afsenderkonto konfigureret — mail ikke sendt. (Data gemmes stadig lokalt via "
      "DataCollection.)";

  MonoGmail() = default;
  MonoGmail(const MonoGmail&) = delete;  // a mail on its way calls back to this very account
  MonoGmail& operator=(const MonoGmail&) = delete;

  std::string subject = "TEST";
  std::string body = "BODY TEST";
  static constexpr int SubmissionPort = 587;
  std::string smtpServer;  // "host" or "host:port"; without a port the submission port
  std::string SenderAddress;
  std::string RecipientAddress;

  // Stores the password (empty removes it); false when the store could not keep it.
  bool SetSenderPassword(const std::string& password);
  bool HasSenderPassword() const;

  // Sends subject and body from the sender to the recipient; a missing setting is warned
  // about and nothing is sent.
  void SendMail();

  // "host:port" of the server setting, the submission port added when it names none.
  static std::string SubmissionAddress(const std::string& server);

  // For the form: whether a mail is on its way, and the Danish line about the last attempt.
  bool Sending() const { return sending_; }
  const std::string& StatusText() const { return status_; }

 private:
  void Finished(bool ok, const std::string& error);
  bool sending_ = false;
  std::string status_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qor
