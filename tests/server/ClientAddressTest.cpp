// Whose address a request has: the peer's, or behind a trusted reverse proxy the client the
// proxy names in X-Forwarded-For. The join limits count it and the access log shows it; a
// header from anyone but a trusted proxy changes neither.
#include <gtest/gtest.h>

#include <algorithm>

#include "ClientAddress.h"
#include "ServerFixture.h"

using namespace qor;
using namespace qor::test;

namespace {

constexpr const char* kJson = "application/json";

TEST(ClientAddressTest, TheForwardedClientCountsOnlyBehindATrustedProxy) {
  const std::vector<std::string> proxies = {"10.0.0.2", "10.0.0.3", "2001:db8::7"};
  struct Case {
    const char* peer;
    // One entry for each header received; an entry can itself hold several hops parted by commas.
    std::vector<std::string> forwarded;
    const char* client;
    const char* why;
  };
  const Case cases[] = {
      {"10.0.0.2", {"192.0.2.7"}, "192.0.2.7", "a trusted proxy names the client"},
      {"192.0.2.50", {"192.0.2.7"}, "192.0.2.50", "an untrusted peer cannot name another address"},
      {"10.0.0.2", {}, "10.0.0.2", "a trusted proxy without the header is the client itself"},
      {"10.0.0.2", {"  "}, "10.0.0.2", "an empty header names nobody"},
      {"10.0.0.2", {"198.51.100.1, 192.0.2.7"}, "192.0.2.7", "the right-most hop is the one the proxy saw"},
      {"10.0.0.2", {"192.0.2.7, 10.0.0.3"}, "192.0.2.7", "a chain of trusted proxies is followed"},
      {"10.0.0.2", {"192.0.2.7", "10.0.0.3"}, "192.0.2.7", "several headers are one list, in order"},
      {"10.0.0.2", {"192.0.2.7, evil"}, "10.0.0.2", "a hop that is no address is not believed"},
      {"10.0.0.2", {std::string("192.0.2.7\0junk", 14)}, "10.0.0.2", "nor one that an address merely starts"},
      {"10.0.0.2", {"unknown, 10.0.0.3"}, "10.0.0.3", "only as far back as trusted proxies vouch"},
      {"10.0.0.2", {"[2001:DB8::1]"}, "2001:db8::1", "IPv6, bracketed and in capitals, is written canonically"},
      {"::ffff:10.0.0.2", {"192.0.2.9"}, "192.0.2.9", "a mapped IPv4 peer is the same proxy"},
      {"2001:db8:0::7", {"192.0.2.9"}, "192.0.2.9", "an IPv6 proxy in another spelling is the same proxy"},
  };
  for (const auto& c : cases) EXPECT_EQ(server::ClientAddress(c.peer, c.forwarded, proxies), c.client) << c.why;
  EXPECT_EQ(server::ClientAddress("192.0.2.50", {"192.0.2.7"}, {}), "192.0.2.50") << "no proxy trusted";
  // An empty result means "no address", which a caller has to tell from a real one.
  EXPECT_EQ(server::CanonicalAddress("not-an-address"), "");
  EXPECT_EQ(server::CanonicalAddress("127.000.0.1"), "") << "no lenient forms";
}

// A server behind a proxy on loopback (the test client plays the proxy), with tight join limits.
class ProxiedServerTest : public ServerTest {
 protected:
  // Static, because it runs while the base class is still waiting for its arguments and no object
  // exists to call it on.
  static server::ServiceOptions Options(std::vector<std::string> trusted) {
    auto o = RunningServer::Defaults();
    o.joinLimits.failuresPerAddress = 2;
    o.trustedProxies = std::move(trusted);
    return o;
  }
  explicit ProxiedServerTest(std::vector<std::string> trusted = {"127.0.0.1"}) : ServerTest(Options(std::move(trusted))) {}

  // Gives the HTTP status, or -1 when no answer came. The code goes into the JSON unescaped, so it
  // must hold no quotes or backslashes.
  int JoinFrom(const std::string& forwarded, const std::string& code) {
    auto c = Raw();
    const httplib::Headers h{{"X-Forwarded-For", forwarded}};
    const auto r = c.Post("/api/v1/join", h, R"({"code":")" + code + R"(","username":"Bo"})", kJson);
    return r ? r->status : -1;
  }
  // The access log once it has `lines` lines: a request's line is written just after its answer.
  std::string LogOf(std::size_t lines) {
    // Waits about two seconds at most and then returns what there is, so a missing line shows up
    // in the caller's checks.
    std::string log = server.logText();
    for (int i = 0; i < 200 && static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) < lines; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      log = server.logText();
    }
    return log;
  }
};

TEST_F(ProxiedServerTest, EachClientBehindTheProxyHasItsOwnJoinLimitAndLogLine) {
  EXPECT_EQ(JoinFrom("192.0.2.7", "wr0n"), 404);
  EXPECT_EQ(JoinFrom("192.0.2.7", "wr0n"), 404);
  // The code is right this time, so the refusal comes from the two failures before it.
  EXPECT_EQ(JoinFrom("192.0.2.7", "mp4r"), 429) << "two failures from one pupil's address";
  EXPECT_EQ(JoinFrom("198.51.100.4", "mp4r"), 200) << "another pupil behind the same proxy is not limited";
  // Four joins, four lines. Without the wait, the check below that an address is absent could pass
  // on a log not yet written.
  const std::string log = LogOf(4);
  EXPECT_NE(log.find(R"("addr":"192.0.2.7")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("addr":"198.51.100.4")"), std::string::npos) << log;
  EXPECT_EQ(log.find(R"("addr":"127.0.0.1")"), std::string::npos) << "the proxy is not the client";
}

class UntrustedPeerTest : public ProxiedServerTest {
 protected:
  UntrustedPeerTest() : ProxiedServerTest({"10.0.0.2"}) {}
};

TEST_F(UntrustedPeerTest, AForgedHeaderNeitherEscapesTheLimitNorReachesTheLog) {
  EXPECT_EQ(JoinFrom("192.0.2.1", "wr0n"), 404);
  EXPECT_EQ(JoinFrom("192.0.2.2", "wr0n"), 404);
  EXPECT_EQ(JoinFrom("192.0.2.3", "mp4r"), 429) << "every forged address is the one peer";
  const std::string log = LogOf(3);
  // The prefix covers all three forged addresses at once.
  EXPECT_EQ(log.find("192.0.2."), std::string::npos) << log;
  EXPECT_NE(log.find(R"("addr":"127.0.0.1")"), std::string::npos) << log;
}

}  // namespace
