// The research mail against an SMTP server on the loopback address: sent after STARTTLS to a
// server whose certificate the test CA vouches for, and refused, with the password never
// sent, by a server that offers no STARTTLS or shows a certificate nobody here trusts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/net/HttpService.h"
#include "platform/net/SmtpClient.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSmtpServer.h"
#include "support/TestWorld.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DataCollection/SendEmailGUI.h"

using namespace qor;
using qor::test::LoopbackSmtpServer;
using qor::test::PumpFramesUntil;

namespace {

// Sends the record as mail to a small SMTP server inside the test and checks both what arrived and
// what was never sent. The fixture starts the server, gives the client a CA file and a credential
// store in memory, and fills in the account; two subclasses change one condition each, no STARTTLS
// or another CA. SendAndWait starts a sending through the form and runs frames until it ends,
// after which the tests read the server's messages and lines and the world's log. The last tests
// check address rules without a server.
class ResearchMailTest : public testing::Test {
 protected:
  explicit ResearchMailTest(LoopbackSmtpServer::Options options = {}, bool trustTestCa = true) : server(options) {
    platform::HttpService::Settings http;
    http.extraCaFile = trustTestCa ? qor::test::TestCertificates::Get().caFile
                                   : qor::test::TestCertificates::Get().otherCaFile;
    w->services().Emplace<platform::HttpService>(std::move(http), &w->log());
    // The store must be there before SetSenderPassword below, which keeps the password in it.
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    data = &w->scene().CreateObject("DataCollection").AddComponent<DataCollection>();
    form = &w->scene().CreateObject("SendEmailGUI").AddComponent<SendEmailGUI>();
    data->mail.smtpServer = server.Address();
    data->mail.SenderAddress = "forsker@example.org";
    data->mail.RecipientAddress = "arkiv@example.org";
    EXPECT_TRUE(data->mail.SetSenderPassword("hemmelig-kode-42"));
    DataCollection::SetMobileModel("Pixel 7");
    DataCollection::AddCHSpeed({1.5f, 2.25f});
  }
  bool SendAndWait() {
    // SendEmail only starts the work, so Sending() is true at once and frames have to run before
    // it can end. The result is false when the sending has not ended within the limit of 20.
    form->SendEmail();
    EXPECT_TRUE(form->Sending());
    return PumpFramesUntil(*w, [&] { return !form->Sending(); }, 20);
  }
  bool PasswordInLog() const {
    for (const auto& m : w.logs)
      if (m.text.find("hemmelig") != std::string::npos) return true;
    return false;
  }
  bool PasswordSeenInClear() const {
    for (const auto& line : server.Lines())
      if (line.find(platform::SmtpClient::Base64(std::string("\0forsker@example.org\0hemmelig-kode-42", 37))) !=
          std::string::npos)
        return true;
    return false;
  }

  // Declared before w, so the server is running when the constructor asks for its address and is
  // destroyed after the world that talks to it.
  LoopbackSmtpServer server;
  test::TestWorld w;
  DataCollection* data = nullptr;
  SendEmailGUI* form = nullptr;
};

class NoStartTlsMailTest : public ResearchMailTest {
 protected:
  // The flag switches off the server's offer of STARTTLS; the client still gets the CA that
  // vouches for the certificate.
  NoStartTlsMailTest() : ResearchMailTest(LoopbackSmtpServer::Options{false}) {}
};

class UntrustedMailTest : public ResearchMailTest {
 protected:
  // The server is unchanged, but the client gets a CA file that does not vouch for its
  // certificate.
  UntrustedMailTest() : ResearchMailTest({}, false) {}
};

std::string Header(const std::string& data, const std::string& name) {
  // A header is found by the line break before it, so callers put "\r\n" in front of the data to
  // reach the first one. The value starts 4 characters past the name's length: two for the line
  // break and two for ": ". For Subject at position 0 that is 7 + 4 = 11.
  const auto at = data.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const auto from = at + name.size() + 4;
  return data.substr(from, data.find("\r\n", from) - from);
}

// The first blank line ends the headers, and the 4 skips its two line breaks.
std::string Body(const std::string& data) { return data.substr(data.find("\r\n\r\n") + 4); }

}  // namespace

TEST_F(ResearchMailTest, TheRecordIsMailedAfterStartTlsWithTheSendersCredentials) {
  form->inputField = "P-07";
  ASSERT_TRUE(SendAndWait());
  EXPECT_EQ(form->StatusText(), "Sendt.");
  EXPECT_TRUE(w.Logged("success"));
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto& m = messages[0];
  EXPECT_TRUE(m.overTls);
  EXPECT_EQ(m.user, "forsker@example.org");
  EXPECT_EQ(m.from, "<forsker@example.org>");
  EXPECT_EQ(m.to, "<arkiv@example.org>");
  EXPECT_EQ(Header("\r\n" + m.data, "Subject"), "Participant ID: P-07");
  EXPECT_EQ(Header("\r\n" + m.data, "Content-Transfer-Encoding"), "base64");
  // The body travels as base64 and must decode to exactly the record's text. The participant id is
  // in the subject and not in the body.
  EXPECT_EQ(LoopbackSmtpServer::DecodeBase64(Body(m.data)), data->BuildBody());
  EXPECT_FALSE(PasswordInLog());
}

TEST_F(ResearchMailTest, ATypedLineBreakInTheIdCannotAddAHeader) {
  form->inputField = "P-07\r\nBcc: someone@example.net";
  ASSERT_TRUE(SendAndWait());
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Header("\r\n" + messages[0].data, "Bcc"), "");
  const std::string subject = Header("\r\n" + messages[0].data, "Subject");
  ASSERT_TRUE(subject.starts_with("=?UTF-8?B?") && subject.ends_with("?=")) << subject;
  // The encoded subject has 10 characters in front, "=?UTF-8?B?", and 2 behind, "?=", hence the
  // size less 12. The typed line break survives inside the encoding, where it cannot start a new
  // header line.
  EXPECT_EQ(LoopbackSmtpServer::DecodeBase64(subject.substr(10, subject.size() - 12)),
            "Participant ID: P-07\r\nBcc: someone@example.net");
}

TEST_F(ResearchMailTest, AMissingSettingSendsNothingAndSaysWhy) {
  struct Case {
    const char* what;
    // Lambdas that capture nothing convert to a plain function pointer.
    void (*unset)(MonoGmail&);
  } cases[] = {
      {"sender", [](MonoGmail& m) { m.SenderAddress.clear(); }},
      {"recipient", [](MonoGmail& m) { m.RecipientAddress.clear(); }},
      {"password", [](MonoGmail& m) { m.SetSenderPassword(""); }},
      {"server", [](MonoGmail& m) { m.smtpServer.clear(); }},
  };
  for (const auto& c : cases) {
    auto& m = data->mail;
    // Copies, since unset changes the settings in place. Each case must start from a full account,
    // so that just one setting is missing.
    const std::string host = m.smtpServer, sender = m.SenderAddress, recipient = m.RecipientAddress;
    c.unset(m);
    // Cleared so that a warning from the case before cannot satisfy this one.
    w.logs.clear();
    DataCollection::SendMail();
    // The refusal comes within the call itself, with no frame needed.
    EXPECT_FALSE(m.Sending()) << c.what;
    EXPECT_TRUE(w.Logged(MonoGmail::NoAccountWarning)) << c.what;
    EXPECT_EQ(m.StatusText(), "Ikke sendt: ingen afsenderkonto.") << c.what;
    m.smtpServer = host;
    m.SenderAddress = sender;
    m.RecipientAddress = recipient;
    m.SetSenderPassword("hemmelig-kode-42");
  }
  // Gives a connection started by mistake some frames to show up before the server's count is
  // read.
  w->RunFrames(5);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ResearchMailTest, ThePasswordLivesInTheCredentialStoreNotInTheRecord) {
  auto& store = w->Service<platform::CredentialStore>();
  EXPECT_EQ(store.Get(MonoGmail::PasswordCredentialName), "hemmelig-kode-42");
  EXPECT_TRUE(data->mail.HasSenderPassword());
  // Setting an empty password removes the entry and counts as success; the store then has nothing
  // under that name.
  EXPECT_TRUE(data->mail.SetSenderPassword(""));
  EXPECT_FALSE(data->mail.HasSenderPassword());
  EXPECT_FALSE(store.Get(MonoGmail::PasswordCredentialName));
  MonoGmail shipped;
  EXPECT_TRUE(shipped.SenderAddress.empty() && shipped.RecipientAddress.empty() && shipped.smtpServer.empty())
      << "the build ships no account";
}

TEST_F(NoStartTlsMailTest, AServerWithoutStartTlsIsRefusedBeforeThePasswordGoesOut) {
  // The wait must succeed although the mail does not: a refusal also ends the sending, and the
  // reason is shown in the status text.
  ASSERT_TRUE(SendAndWait());
  EXPECT_TRUE(form->StatusText().starts_with("Ikke sendt: ")) << form->StatusText();
  EXPECT_TRUE(server.Messages().empty());
  EXPECT_FALSE(PasswordSeenInClear());
  // The client has to give up before the login command, so no line may begin with AUTH.
  for (const auto& line : server.Lines()) EXPECT_FALSE(line.starts_with("AUTH")) << line;
  EXPECT_EQ(w.CountLogsStartingWith("mono_gmail: the mail was not sent: "), 1);
  EXPECT_FALSE(w.Logged("success"));
}

TEST_F(UntrustedMailTest, ACertificateTheClientDoesNotTrustIsRefused) {
  ASSERT_TRUE(SendAndWait());
  EXPECT_TRUE(server.Messages().empty());
  // The certificate is judged before the login, so AUTH must not appear here either.
  for (const auto& line : server.Lines()) EXPECT_FALSE(line.starts_with("AUTH")) << line;
  EXPECT_EQ(w.CountLogsStartingWith("mono_gmail: the mail was not sent: "), 1);
  EXPECT_FALSE(PasswordInLog());
}

TEST(SmtpClientText, AddressesThatCouldBreakTheDialogueAreRefused) {
  struct Case {
    // An address goes into the SMTP commands between angle brackets, so a line break or a bracket
    // of its own could end the command early. An address without @ or with letters outside ASCII
    // is refused too.
    const char* address;
    bool ok;
  } cases[] = {{"a@example.org", true},           {"", false},
               {"a@example.org\r\nRCPT TO:<b@x>", false}, {"<a@example.org>", false},
               {"no-at-sign", false},             {"æ@example.org", false}};
  // AddressProblem returns the reason for a refusal, and an empty text means the address is
  // accepted.
  for (const auto& c : cases) EXPECT_EQ(platform::SmtpClient::AddressProblem(c.address).empty(), c.ok) << c.address;
}

TEST(MonoGmailSettings, AServerWithoutAPortGetsTheSubmissionPort) {
  struct Case {
    const char* server;
    // Port 587 is added only when none is given. The colons inside the brackets of an IPv6 address
    // do not count as a port, so "[::1]" becomes "[::1]:587". An empty server stays empty and so
    // still reads as a missing setting.
    const char* address;
  } cases[] = {{"smtp.example.org", "smtp.example.org:587"}, {"smtp.example.org:2525", "smtp.example.org:2525"},
               {"127.0.0.1:40025", "127.0.0.1:40025"},      {"[::1]", "[::1]:587"},
               {"[::1]:2525", "[::1]:2525"},                {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(MonoGmail::SubmissionAddress(c.server), c.address) << c.server;
}
