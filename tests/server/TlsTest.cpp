// qor-server speaking HTTPS itself (--tls-cert/--tls-key): the app's client, trusting the
// test CA, joins, fetches a quiz set and posts its runs; a phone that does not trust the
// certificate gets no connection, and its package stays retryable.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "system/ClassSystem/QorApiJson.h"

using namespace qor;
using namespace qor::test;

namespace {

// Runs the server with a certificate and key, and lets the app's client talk to it over HTTPS.
// Both fixtures start the same server; they differ in the CA file handed to the client, which
// decides whether a connection comes about. The first test follows a pupil from joining to a
// scored run, the second shows that nothing gets through without trust.
server::ServiceOptions WithTls() {
  auto o = RunningServer::Defaults();
  o.tlsCert = TestCertificates::Get().serverCertFile;
  o.tlsKey = TestCertificates::Get().serverKeyFile;
  return o;
}

class TlsServerTest : public ServerTest {
 protected:
  // The CA is a parameter so that a derived fixture can swap the client's trust and keep the
  // server's setup.
  explicit TlsServerTest(std::string ca = TestCertificates::Get().caFile) : ServerTest(WithTls(), std::move(ca)) {}
};

class UntrustedTlsServerTest : public TlsServerTest {
 protected:
  UntrustedTlsServerTest() : TlsServerTest(TestCertificates::Get().otherCaFile) {}
};

}  // namespace

TEST_F(TlsServerTest, ThePhoneJoinsGetsTheQuizAndPostsItsRunsOverHttps) {
  ASSERT_EQ(server.BaseUrl().rfind("https://", 0), 0u);
  QuizSetDto set;
  set.questions = {{"q", "Hvornår?", "story", {}, {{"a", "1807", true}, {"b", "1943", false}}}};
  // The store picks the version and passes it in, so the JSON carries the number it is published
  // under.
  ASSERT_TRUE(server.store().PublishQuizSet(
      "qor-1807",
      [&](int v) {
        set.version = v;
        set.story_id = "qor-1807";
        return QorApiJson::Write(set);
      },
      server::NowMs(), nullptr));

  const JoinResult joined = JoinAndKeep();
  ASSERT_TRUE(joined.ok) << joined.message;
  EXPECT_EQ(QuizSet("qor-1807", 0).data.version, 1);
  // The snapshot and the final package belong to the same run, so the leaderboard must show the
  // final points once, not a sum.
  ASSERT_TRUE(Post(Snapshot(FinalPackage(), 300)).ok);
  const SessionResult final = Post(FinalPackage());
  ASSERT_TRUE(final.ok) << final.message;
  EXPECT_EQ(final.data.points, kFinalPackagePoints);
  EXPECT_EQ(server.store().Leaderboard(classId, nullptr).at(0).points, kFinalPackagePoints);
}

TEST_F(UntrustedTlsServerTest, APhoneThatDoesNotTrustTheCertificateGetsNoConnection) {
  const JoinResult r = Join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Ingen forbindelse. Prøv igen om lidt.");
  // The failed join gave no token. Its value doesn't matter, as the connection fails before it
  // could be sent.
  UseToken("whatever");
  const SessionResult s = Post(FinalPackage());
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(s.retryable);
  EXPECT_TRUE(server.store().Pupils(classId, nullptr).empty());
}
