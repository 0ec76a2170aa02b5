// The HTTP service against a real server on the loopback address: what goes on the wire,
// how every kind of answer and failure comes back, TLS verification, cancelling, offline mode
// and the hand-over of results on the main loop.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestWorld.h"

using namespace qor::platform;
using qor::test::LoopbackHttpServer;
using qor::test::PumpFramesUntil;
using qor::test::TestCertificates;

namespace {

using Answer = LoopbackHttpServer::Answer;

// Builds an answer for the loopback server to script. Fields not set here, such as contentType,
// headers and chunked, keep their defaults, and tests change them on the returned value before
// passing it to Script.
Answer Reply(int status, std::string body = {}, double delaySeconds = 0) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.delaySeconds = delaySeconds;
  return a;
}

// Leaves the method and the time-out at the defaults of HttpRequest. The wire tests pin that
// default method down as GET.
HttpRequest Get(std::string url, HttpHeaders headers = {}) {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return r;
}

// Adds no Content-Type of its own, so a test that leaves the headers out can check that the
// service does not invent one either.
HttpRequest Post(std::string url, std::string body, HttpHeaders headers = {}) {
  HttpRequest r;
  r.method = HttpMethod::Post;
  r.url = std::move(url);
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

// A one-shot server that takes one request as raw bytes (head and Content-Length body) and
// answers with the bytes given (by default 200 "ok"), then closes: the wire exactly as sent,
// header order and empty values included, and answers no well-behaved server would give.
class RawCapture {
 public:
  // The Content-Length of 2 counts the body "ok", and Connection: close tells the client not to
  // keep the connection for a later request, which this server would not take.
  explicit RawCapture(std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
      : answer_(std::move(answer)) {
    // The socket is already listening when the constructor returns, so a client that connects
    // before the thread reaches accept is queued by the kernel and not turned away.
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which makes bind pick a free one. getsockname then
    // writes the chosen port back into addr, so parallel test runs do not fight over a fixed
    // number.
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_, 1) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("raw capture: no port");
    port = ntohs(addr.sin_port);
    // Started last, in the constructor body: by then listen_ is ready and all members are
    // constructed, including bytes_, which is declared after thread_ and which Serve writes to.
    thread_ = std::thread([this] { Serve(); });
  }
  // The join has to come before the close because Serve still polls and accepts on listen_. If no
  // client ever connects, this waits until the 10 second poll in Serve gives up.
  ~RawCapture() {
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }
  // The bytes received, once the exchange is over.
  std::string Take() {
    // Joining makes the thread's writes to bytes_ visible here and rules out a race. The joinable
    // test lets Take be called again, and lets the destructor run after it, since joining twice
    // would throw.
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }
  // In host byte order, ready to be put into a URL. It is set before the thread starts and not
  // changed afterwards.
  int port = 0;

 private:
  // Runs on thread_ and handles a single connection: wait for a client, read one request, send the
  // prepared answer, close. A poll that times out or a failed accept leaves bytes_ empty, which
  // the comparison in the test then shows.
  void Serve() {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return;
    const int fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    char buf[4096];
    // A request may arrive in several pieces, with the head and the body split anywhere, so
    // completeness is judged on all bytes so far and not on the latest piece.
    while (!Complete()) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // Zero means the client closed, a negative value an error. Either way the answer is still
      // attempted, and MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE, which would end
      // the whole test process.
      if (n <= 0) break;
      bytes_.append(buf, static_cast<std::size_t>(n));
    }
    (void)!::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  // Tells whether the head and the announced body are in. For a head whose blank line starts at
  // offset 100 and a Content-Length of 7, that takes 100 + 4 + 7 = 111 bytes. Without that header
  // the length stays 0 and the request ends with its head, as for a GET.
  bool Complete() const {
    const auto end = bytes_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t length = 0;
    // The search is case-sensitive, so it relies on the client's exact spelling. The test against
    // end ignores the same text inside a body. stoul stops by itself at the CR after the digits.
    if (const auto at = bytes_.find("Content-Length: "); at != std::string::npos && at < end)
      length = std::stoul(bytes_.substr(at + 16));
    return bytes_.size() >= end + 4 + length;
  }
  std::string answer_;
  int listen_ = -1;
  std::thread thread_;
  // Written by the serving thread alone and read by the test only after the join in Take, which is
  // why it needs no lock.
  std::string bytes_;
};

// Names keep the spelling in which they were received. Order and repeats are lost in the set, so
// tests that care about those use RawCapture.
std::set<std::string> HeaderNames(const LoopbackHttpServer::Request& r) {
  std::set<std::string> names;
  for (const auto& h : r.headers) names.insert(h.first);
  return names;
}

// Joins a real server, a test world and the service under test. The world's frames drive the
// hand-over of results, so nothing reaches a callback until a test runs frames. Derived fixtures
// change the settings or switch the server to TLS through the constructor.
class HttpServiceTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, not of this list. The http pointer
  // must therefore stay declared after world, because its initialiser creates the service inside
  // that world.
  explicit HttpServiceTest(HttpService::Settings settings = {}, bool tls = false)
      : server(tls), http(&world->services().Emplace<HttpService>(std::move(settings), &world->log())) {}

  // Sends the request, runs frames until it is handed over and a few more, and checks that the
  // callback ran exactly once, on this thread.
  HttpResponse Fetch(HttpRequest request) {
    // The callback holds references to these locals. That works because call is declared after
    // them and is destroyed first, and dropping a handle cancels a call that is still pending.
    int calls = 0;
    HttpResponse seen;
    std::thread::id thread;
    // The result is kept in a variable: a handle discarded here would cancel the request before
    // any answer came.
    HttpCall call = http->Send(std::move(request), [&](const HttpResponse& r) {
      ++calls;
      seen = r;
      thread = std::this_thread::get_id();
    });
    // Callers must be able to store the returned handle before their callback runs, so even a
    // request refused at once has to wait for a later frame.
    EXPECT_EQ(calls, 0) << "a result never arrives inside Send";
    EXPECT_TRUE(PumpFramesUntil(*world, [&] { return calls > 0; }));
    // Gives a second, mistaken hand-over the chance to show up before the count is checked.
    world->RunFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(call.Done());
    // The handle goes on holding the response after the callback has run, so both ways of reading
    // a result must agree.
    EXPECT_EQ(call.Response().status, seen.status);
    return seen;
  }

  LoopbackHttpServer server;  // outlives the world, whose service closes its connections first
  qor::test::TestWorld world;
  // Not owned: the service belongs to the world's services and goes away with the world.
  HttpService* http;
};

// --- The wire --------------------------------------------------------------------------------

TEST_F(HttpServiceTest, GetSendsTheTargetAndHeadersAsGivenAndNothingElse) {
  Answer a = Reply(200, "{\"version\":3}");
  a.contentType = "application/json";
  // The two extra leading spaces test that whitespace around a value is trimmed: the lookup below
  // expects "spaced value".
  a.headers = {{"X-Qor-Test", "  spaced value"}, {"X-Repeat", "one"}};
  server.Script("/api/v1/quiz-sets", a);

  // The query is already percent-encoded. It must arrive unchanged: encoding it again would turn
  // %20 into %2520, and decoding it would put bare spaces into the request line.
  const auto r = Fetch(Get(server.Url("/api/v1/quiz-sets?story_id=hest%20og%20k%C3%B8er&have_version=3"),
                           {{"Authorization", "Bearer 0123abcd"}, {"User-Agent", "Qorvana/1.0 (+https://qor.test/)"}}));

  ASSERT_EQ(r.failure, HttpFailure::None) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"version\":3}");
  // Response headers are looked up without regard to case, and a missing one gives an empty string
  // and not an error.
  EXPECT_EQ(r.Header("content-type"), "application/json");
  EXPECT_EQ(r.Header("X-QOR-TEST"), "spaced value");
  EXPECT_EQ(r.Header("X-Missing"), "");

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/api/v1/quiz-sets");
  EXPECT_EQ(seen[0].query, "story_id=hest%20og%20k%C3%B8er&have_version=3");
  EXPECT_EQ(seen[0].Header("Authorization"), "Bearer 0123abcd");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Qorvana/1.0 (+https://qor.test/)");
  EXPECT_EQ(seen[0].Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  // The whole set is compared, so a header added by the HTTP library, such as Accept, fails the
  // test even though no line names it.
  EXPECT_EQ(HeaderNames(seen[0]), (std::set<std::string>{"Authorization", "Host", "User-Agent"}));
  EXPECT_EQ(seen[0].body, "");
}

TEST_F(HttpServiceTest, PostSendsTheBodyByteForByteWithOnlyTheCallersHeaders) {
  server.Script("/api/v1/sessions", Reply(201, "{\"accepted\":true}"));
  struct Case {
    const char* what;
    std::string body;
    HttpHeaders headers;
  };
  std::string binary = "{\"school\":\"Kl\xc3\xb8verdalskolen\",\"note\":\"line\r\nbreak\"}";
  // The explicit length of 5 is needed: the literal begins with a NUL, so without it the string
  // would be built as empty and the case would test nothing.
  binary += std::string("\0tail", 5);
  const Case cases[] = {
      {"UTF-8 JSON with a CRLF and a NUL", binary,
       {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer t0k3n"}}},
      {"an empty body", "", {{"Content-Type", "application/json"}}},
      {"no Content-Type given", "a=b", {}},
      {"a body of 2 MB", std::string(2 * 1024 * 1024, 'x'), {{"Content-Type", "text/plain"}}},
  };
  // The server keeps the requests of earlier cases, so the expected total grows by one per round
  // and the newest request is the last.
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Fetch(Post(server.Url("/api/v1/sessions"), c.body, c.headers));
    ASSERT_EQ(r.failure, HttpFailure::None) << r.error;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "{\"accepted\":true}");
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), ++n);
    const auto& got = seen.back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/api/v1/sessions");
    EXPECT_EQ(got.query, "");
    EXPECT_EQ(got.body.size(), c.body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both bodies, which reach 2 MB.
    // The size check before it gives the useful hint.
    EXPECT_TRUE(got.body == c.body);
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(c.body.size()));
    // Host and Content-Length are the two headers the service adds itself. For the empty body
    // Content-Length is still expected, with the value 0.
    std::set<std::string> expected{"Host", "Content-Length"};
    for (const auto& [k, v] : c.headers) {
      expected.insert(k);
      EXPECT_EQ(got.Header(k), v) << k;
    }
    EXPECT_EQ(HeaderNames(got), expected) << "no Accept, Expect or form Content-Type of the library's own";
  }
}

TEST_F(HttpServiceTest, TheWireCarriesExactlyTheRequestLineHostTheCallersHeadersAndTheBody) {
  struct Case {
    const char* what;
    HttpRequest request;
    std::string wire;  // after the Host line
  };
  // These are details a parsed request would hide: an empty value is sent as "X-Empty:" without a
  // trailing space, while the trailing space of "Bearer " is kept. The length of 7 counts the
  // characters of {"a":1}.
  const Case cases[] = {
      {"a POST with an empty header value",
       Post("", "{\"a\":1}",
            {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer t0k"},
             {"User-Agent", "Qorvana/1.0 (+https://qor.test/)"}, {"X-Empty", ""}}),
       "Content-Type: application/json; charset=utf-8\r\nAuthorization: Bearer t0k\r\n"
       "User-Agent: Qorvana/1.0 (+https://qor.test/)\r\nX-Empty:\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
      {"a GET", Get("", {{"Authorization", "Bearer "}}), "Authorization: Bearer \r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A capture serves one connection, so each case gets its own, and with it its own port. That
    // is why the URL is filled in on a copy of the request inside the loop.
    RawCapture capture;
    HttpRequest request = c.request;
    request.url = "http://127.0.0.1:" + std::to_string(capture.port) + "/api/v1/x?y=1";
    const auto r = Fetch(request);
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, "ok");
    const std::string method = c.request.method == HttpMethod::Post ? "POST" : "GET";
    // Take waits for the server thread to finish, so the comparison sees the complete request and
    // also catches surplus headers or a changed order.
    EXPECT_EQ(capture.Take(), method + " /api/v1/x?y=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(capture.port) +
                                  "\r\n" + c.wire);
  }
}

TEST_F(HttpServiceTest, ResponseHeadersComeInOrderWithFoldedLinesJoinedAndInterimAnswersDropped) {
  // The 100 answer comes first with a header of its own, which must not leak into the result.
  // X-Folded continues on an indented line, and the break plus its two spaces must shrink to a
  // single space.
  RawCapture capture(
      "HTTP/1.1 100 Continue\r\nX-Interim: gone\r\n\r\n"
      "HTTP/1.1 201 Created\r\nX-Repeat: one\r\nX-Folded: first\r\n  second\r\nX-Repeat: two\r\n"
      "X-Empty:\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
  const auto r = Fetch(Post("http://127.0.0.1:" + std::to_string(capture.port) + "/", "x"));
  ASSERT_EQ(r.failure, HttpFailure::None) << r.error;
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "body");
  // Compared as an ordered list: both X-Repeat entries stay, with X-Folded between them, where
  // they stood on the wire.
  const HttpHeaders expected{{"X-Repeat", "one"},    {"X-Folded", "first second"}, {"X-Repeat", "two"},
                             {"X-Empty", ""},        {"Content-Length", "4"},      {"Connection", "close"}};
  EXPECT_EQ(r.headers, expected);
  // With repeated names a lookup gives the first value.
  EXPECT_EQ(r.Header("x-repeat"), "one");
}

TEST_F(HttpServiceTest, AnExchangeThatBreaksOffIsATransportFailureWithNothingKept) {
  struct Case {
    const char* what;
    std::string answer;
  };
  // An empty answer makes the server close right after reading the request. The second case
  // promises 10 bytes and delivers 3, so the client has already seen a valid 200 line when the
  // exchange breaks.
  const Case cases[] = {
      {"closed without an answer", ""},
      {"a body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
      {"not HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawCapture capture(c.answer);
    const auto r = Fetch(Get("http://127.0.0.1:" + std::to_string(capture.port) + "/"));
    EXPECT_EQ(r.failure, HttpFailure::Other) << r.error;
    EXPECT_FALSE(r.error.empty());
    // Zero even where a status line had arrived, so a caller cannot mistake half an answer for a
    // success.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    EXPECT_TRUE(r.headers.empty());
  }
}

// --- Statuses --------------------------------------------------------------------------------

TEST_F(HttpServiceTest, EveryStatusComesBackWithItsBodyAsAnAnswerNotAFailure) {
  struct Case {
    int status;
    std::string body;
    bool success;
  };
  // 299 and 300 mark the upper edge of Success, which covers the 2xx range. Error statuses with a
  // body check that the text stays readable for the caller, and those without one that an empty
  // body is no failure.
  const Case cases[] = {
      {200, "{\"ok\":1}", true}, {200, "", true},          {201, "made", true},
      {204, "", true},           {299, "edge", true},      {300, "choices", false},
      {400, "bad", false},       {401, "", false},         {404, "Koden findes ikke", false},
      {410, "", false},          {422, "{\"e\":1}", false}, {429, "slow down", false},
      {500, "", false},          {503, "busy", false},     {599, "x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server.Script("/s", Reply(c.status, c.body));
    const auto r = Fetch(Get(server.Url("/s")));
    EXPECT_EQ(r.failure, HttpFailure::None) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.Success(), c.success);
  }
}

// The caller gets the 3xx answer itself, with its Location, and decides what to do.
TEST_F(HttpServiceTest, ARedirectIsReturnedAndNotFollowed) {
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    Answer a = Reply(status, "moved");
    a.headers = {{"Location", "/elsewhere"}};
    server.Script("/old", a);
    // The target would answer, so a client that did follow would show up both in the body and in
    // the request count.
    server.Script("/elsewhere", Reply(200, "followed"));
    // Requests add up over the rounds, so the check is made against the count taken just before
    // sending.
    const std::size_t before = server.RequestCount();
    const auto r = Fetch(Post(server.Url("/old"), "{}"));
    ASSERT_EQ(r.failure, HttpFailure::None) << r.error;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "moved");
    EXPECT_EQ(r.Header("Location"), "/elsewhere");
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().path, "/old");
  }
}

// --- Transport failures ----------------------------------------------------------------------

TEST_F(HttpServiceTest, AnAnswerSlowerThanTheTimeOutIsATimeout) {
  // The answer is held back for 5 seconds against a time-out of 0.3, a gap wide enough that a slow
  // machine does not change which comes first.
  server.Script("/slow", Reply(200, "late", 5));
  HttpRequest request = Get(server.Url("/slow"));
  request.timeoutSeconds = 0.3;
  const auto r = Fetch(request);
  EXPECT_EQ(r.failure, HttpFailure::Timeout);
  EXPECT_TRUE(r.TransportFailed());
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.body, "");
  // The request did arrive, so it was the wait for the answer that ran out and not the connecting.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(HttpServiceTest, AClosedPortIsAConnectFailure) {
  const auto r = Fetch(Get("http://127.0.0.1:" + std::to_string(qor::test::ClosedPort()) + "/api/v1/join"));
  EXPECT_EQ(r.failure, HttpFailure::Connect);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.status, 0);
}

// The .invalid top-level domain is reserved and does not resolve. The 8 seconds leave a slow
// resolver time to say so; with a short limit the result could be a Timeout instead.
TEST_F(HttpServiceTest, AHostNameThatDoesNotResolveIsADnsFailure) {
  HttpRequest request = Get("http://qorvana-no-such-host.invalid/api/v1/join");
  request.timeoutSeconds = 8;
  const auto r = Fetch(request);
  EXPECT_EQ(r.failure, HttpFailure::Dns) << r.error;
}

TEST_F(HttpServiceTest, ARequestThatCannotBeSpokenIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    HttpRequest request;
  };
  HttpRequest zeroTimeout = Get("");
  zeroTimeout.timeoutSeconds = 0;
  HttpRequest nanTimeout = Get("");
  // NaN needs its own case because every ordered comparison with it is false, so a plain test for
  // "zero or less" would let it through.
  nanTimeout.timeoutSeconds = std::numeric_limits<double>::quiet_NaN();
  HttpRequest getWithBody = Get("");
  getWithBody.body = "x";
  // A line break inside a value would begin a new header line on the wire. Content-Length,
  // Transfer-Encoding and Host are refused because they would contradict what the service sends
  // itself, and the lower-case spelling checks that the match ignores case.
  const std::vector<Case> cases = {
      {"a value with CR LF", Get("", {{"X-A", "1\r\nX-Injected: yes"}})},
      {"a value with LF", Get("", {{"X-A", "1\nX-Injected: yes"}})},
      {"a value with NUL", Get("", {{"X-A", std::string("1\0x", 3)}})},
      {"a name with a space", Get("", {{"X A", "1"}})},
      {"a name with a colon", Get("", {{"X:A", "1"}})},
      {"an empty name", Get("", {{"", "1"}})},
      {"Content-Length", Post("", "abc", {{"content-length", "1"}})},
      {"Transfer-Encoding", Post("", "abc", {{"Transfer-Encoding", "chunked"}})},
      {"Host", Get("", {{"Host", "elsewhere"}})},
      {"a zero time-out", zeroTimeout},
      {"a NaN time-out", nanTimeout},
      {"a GET with a body", getWithBody},
  };
  // Taken by value because the URL is filled in here. The URL itself is fine, so a refusal can
  // only come from the field the case is about.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    c.request.url = server.Url("/never");
    const auto r = Fetch(c.request);
    EXPECT_EQ(r.failure, HttpFailure::Other);
    EXPECT_TRUE(r.error.starts_with("refused: ")) << r.error;
  }
  // Checked once after the loop, which covers all the cases together.
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The file URL names a file that normally exists, so the empty body shows that it was not read.
// The last two cases have no scheme at all and must fail in the same way.
TEST_F(HttpServiceTest, OnlyHttpAndHttpsAreSpoken) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "not a url"}) {
    SCOPED_TRACE(url);
    const auto r = Fetch(Get(url));
    EXPECT_EQ(r.failure, HttpFailure::Other);
    EXPECT_EQ(r.body, "");
  }
}

// --- The size limit --------------------------------------------------------------------------

class HttpLimitTest : public HttpServiceTest {
 protected:
  // 65536 bytes, the number that appears in the error text expected below. It is small enough to
  // test the exact edge quickly.
  static constexpr std::size_t kLimit = 64 * 1024;
  HttpLimitTest() : HttpServiceTest(HttpService::Settings{kLimit, {}}) {}
};

TEST_F(HttpLimitTest, ABodyUpToTheLimitIsKeptAndOneByteMoreIsTooLarge) {
  struct Case {
    std::size_t size;
    bool chunked;
    bool fits;
  };
  // With a length the size is known before the body starts, while a chunked answer announces none
  // and has to be counted as it arrives. Both are tried at 65536 bytes, which fit, and at 65537,
  // which do not.
  const Case cases[] = {
      {kLimit, false, true}, {kLimit + 1, false, false}, {kLimit, true, true}, {kLimit + 1, true, false},
      {10 * kLimit, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : " with a length"));
    Answer a = Reply(200, std::string(c.size, 'b'));
    a.chunked = c.chunked;
    server.Script("/big", a);
    const auto r = Fetch(Get(server.Url("/big")));
    if (c.fits) {
      ASSERT_EQ(r.failure, HttpFailure::None) << r.error;
      EXPECT_EQ(r.body.size(), c.size);
    } else {
      EXPECT_EQ(r.failure, HttpFailure::TooLarge);
      EXPECT_EQ(r.error, "the answer is over the limit of 65536 bytes");
      EXPECT_EQ(r.body, "") << "no part of a cut-off answer is kept";
      // The server did answer 200, but an answer over the limit counts as a failure and so carries
      // no status.
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST_F(HttpLimitTest, HeadersOverTheirLimitAreTooLarge) {
  Answer a = Reply(200, "small");
  // Twenty values of 4000 bytes give more than 80000 bytes of headers, while the body has five
  // bytes, so the body limit cannot be what stops this answer.
  for (int i = 0; i < 20; ++i) a.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(4000, 'h'));
  server.Script("/headers", a);
  const auto r = Fetch(Get(server.Url("/headers")));
  EXPECT_EQ(r.failure, HttpFailure::TooLarge);
}

// Uses the fixture's default settings. The chunked form gives no length in advance, so the limit
// has to act in the middle of the transfer.
TEST_F(HttpServiceTest, TheDefaultLimitStopsAnAnswerOfSeveralMegabytes) {
  Answer a = Reply(200, std::string(5 * 1024 * 1024, 'm'));
  a.chunked = true;
  server.Script("/huge", a);
  const auto r = Fetch(Get(server.Url("/huge")));
  EXPECT_EQ(r.failure, HttpFailure::TooLarge);
  EXPECT_EQ(r.body, "");
}

// --- TLS -------------------------------------------------------------------------------------

class HttpTlsTest : public HttpServiceTest {
 protected:
  // Starts the server with TLS and keeps the default body limit. The argument is the CA file the
  // client is to trust in addition; derived fixtures pass a different one, while the server stays
  // the same.
  explicit HttpTlsTest(std::string extraCa = TestCertificates::Get().caFile)
      : HttpServiceTest(HttpService::Settings{HttpService::kDefaultMaxBodyBytes, std::move(extraCa)}, true) {}
};

class HttpTlsSystemStoreTest : public HttpTlsTest {
 protected:
  HttpTlsSystemStoreTest() : HttpTlsTest("") {}
};

// The other CA file is a real one that did not sign this server, which separates "some extra CA is
// set" from "the right CA is set".
class HttpTlsOtherCaTest : public HttpTlsTest {
 protected:
  HttpTlsOtherCaTest() : HttpTlsTest(TestCertificates::Get().otherCaFile) {}
};

TEST_F(HttpTlsTest, AServerSignedByTheTrustedTestCaIsAccepted) {
  server.Script("/api/v1/sessions", Reply(200, "{\"message\":\"ok\"}"));
  const auto r = Fetch(Post(server.Url("/api/v1/sessions"), "{\"id\":1}", {{"Content-Type", "application/json"}}));
  ASSERT_EQ(r.failure, HttpFailure::None) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"message\":\"ok\"}");
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "{\"id\":1}");
}

// The CA is the trusted one here, so only the check of the host name can refuse the connection.
TEST_F(HttpTlsTest, AServerWhoseCertificateIsForAnotherHostNameIsRefused) {
  server.Script("/x", Reply(200, "must not be read"));
  // The certificate names the address 127.0.0.1, not the name localhost.
  const auto r = Fetch(Get("https://localhost:" + std::to_string(server.port()) + "/x"));
  EXPECT_EQ(r.failure, HttpFailure::Tls) << r.error;
  EXPECT_EQ(r.body, "");
  // The refusal has to fall during the handshake, before the request with its headers and body is
  // sent.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpTlsSystemStoreTest, AServerOfAnUnknownCaIsRefusedWithTheSystemStoreAlone) {
  server.Script("/x", Reply(200, "must not be read"));
  const auto r = Fetch(Get(server.Url("/x")));
  EXPECT_EQ(r.failure, HttpFailure::Tls) << r.error;
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpTlsOtherCaTest, TrustingADifferentCaDoesNotAcceptTheServer) {
  server.Script("/x", Reply(200, "must not be read"));
  const auto r = Fetch(Get(server.Url("/x")));
  EXPECT_EQ(r.failure, HttpFailure::Tls) << r.error;
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Just a transport failure is asked for, not a certain kind, since plain text sent to a TLS port
// can break off in more than one way.
TEST_F(HttpTlsTest, PlainHttpToATlsServerIsAFailureNotAnAnswer) {
  const auto r = Fetch(Get("http://127.0.0.1:" + std::to_string(server.port()) + "/x"));
  EXPECT_TRUE(r.TransportFailed());
  EXPECT_EQ(r.status, 0);
}

// --- Cancelling ------------------------------------------------------------------------------

TEST_F(HttpServiceTest, ACancelledCallNeverCallsBackWhileOthersDo) {
  // The sentinel answers 0.3 seconds after the other two. Once it has been handed over, their
  // answers would have been in as well, so counts still at zero mean that the callbacks were
  // really suppressed.
  server.Script("/a", Reply(200, "a", 0.2));
  server.Script("/b", Reply(200, "b", 0.2));
  server.Script("/sentinel", Reply(200, "s", 0.5));
  int dropped = 0, cancelled = 0, sentinel = 0;
  HttpCall explicitCancel = http->Send(Get(server.Url("/b")), [&](const HttpResponse&) { ++cancelled; });
  HttpCall last = http->Send(Get(server.Url("/sentinel")), [&](const HttpResponse&) { ++sentinel; });
  {
    // This handle is never cancelled by name: leaving the block destroys it, and that alone must
    // cancel the call.
    HttpCall drop = http->Send(Get(server.Url("/a")), [&](const HttpResponse&) { ++dropped; });
    // Waits until all three requests have reached the server, so that both cancellations hit
    // running transfers and not calls still being set up.
    ASSERT_TRUE(PumpFramesUntil(*world, [&] { return server.RequestCount() == 3; }));
  }
  explicitCancel.Cancel();
  EXPECT_TRUE(explicitCancel.Done());
  EXPECT_EQ(explicitCancel.Response().failure, HttpFailure::Cancelled);
  // Cancelled calls leave the count at once, without a frame in between, so just the sentinel
  // remains.
  EXPECT_EQ(http->InFlight(), 1u);
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return sentinel > 0; }));
  world->RunFrames(5);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(sentinel, 1);
  EXPECT_EQ(http->InFlight(), 0u);
  explicitCancel.Cancel();  // a second cancel does nothing
  EXPECT_EQ(explicitCancel.Response().failure, HttpFailure::Cancelled);
}

TEST_F(HttpServiceTest, ACallFinishedButNotYetHandedOverCanStillBeCancelled) {
  int calls = 0;
  // The space in the header name gets the request refused inside Send. Its result exists from then
  // on, yet the call stays pending until a frame hands it over, and that gap is what the test
  // cancels in.
  HttpCall refused = http->Send(Get(server.Url("/x"), {{"Bad Name", "1"}}), [&](const HttpResponse&) { ++calls; });
  EXPECT_TRUE(refused.Pending());
  refused.Cancel();
  world->RunFrames(3);
  EXPECT_EQ(calls, 0);
}

TEST_F(HttpServiceTest, ACallWhoseOwnerIsGoneNeverCallsBack) {
  server.Script("/owned", Reply(200, "o", 0.2));
  server.Script("/sentinel", Reply(200, "s", 0.4));
  // Any shared object can act as the owner. The service must not keep it alive: if it held a
  // share, the resets below would not end the owner and the callbacks would run.
  auto owner = std::make_shared<char>(0);
  auto lateOwner = std::make_shared<char>(0);
  int owned = 0, late = 0, sentinel = 0;
  HttpCall a = http->Send(Get(server.Url("/owned")), [&](const HttpResponse&) { ++owned; }, owner);
  HttpCall b = http->Send(Get(server.Url("/x")), [&](const HttpResponse&) { ++late; }, lateOwner);
  HttpCall c = http->Send(Get(server.Url("/sentinel")), [&](const HttpResponse&) { ++sentinel; });
  owner.reset();
  lateOwner.reset();  // its answer may already be in; it still must not be handed over
  // The sentinel is answered after 0.4 seconds and the owned call after 0.2, so both owned calls
  // have had time to finish before the counts are checked.
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return sentinel > 0; }));
  world->RunFrames(3);
  EXPECT_EQ(owned, 0);
  EXPECT_EQ(late, 0);
  // A call dropped for its owner looks to its handle just like one cancelled by hand.
  EXPECT_EQ(a.Response().failure, HttpFailure::Cancelled);
  EXPECT_EQ(b.Response().failure, HttpFailure::Cancelled);
  EXPECT_EQ(http->InFlight(), 0u);
}

TEST_F(HttpServiceTest, ACallbackCanCancelAnotherCallOfTheSamePoll) {
  server.Script("/x", Reply(200, "x"));
  int first = 0, second = 0;
  // Declared before the first call so that its callback can refer to it, and assigned before any
  // frame runs, so the callback finds the real call and not an empty handle.
  HttpCall b;
  // Both are refused at once, so both are handed over in the same poll, in order.
  HttpCall a = http->Send(Get(server.Url("/x"), {{"", ""}}), [&](const HttpResponse&) {
    ++first;
    b.Cancel();
  });
  b = http->Send(Get(server.Url("/x"), {{"", ""}}), [&](const HttpResponse&) { ++second; });
  // The second result is already waiting when the first callback cancels it, so the poll has to
  // look at each call's state again just before handing it over.
  world->RunFrames(3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(HttpServiceLifetime, AServiceThatGoesAwayCancelsItsCallsWithoutCallingBack) {
  // The server and the handle live outside the inner block, so they are still there after the
  // world and its service have gone.
  LoopbackHttpServer server;
  server.Script("/slow", Reply(200, "s", 2));
  int calls = 0;
  HttpCall call;
  {
    qor::test::TestWorld world;
    auto& http = HttpService::For(*world);
    // For creates the service on first use and then returns the same one, so callers do not end up
    // with separate services in one world.
    EXPECT_EQ(&HttpService::For(*world), &http);
    call = http.Send(Get(server.Url("/slow")), [&](const HttpResponse&) { ++calls; });
    // Makes sure the transfer is really running when the world is destroyed.
    ASSERT_TRUE(PumpFramesUntil(*world, [&] { return server.RequestCount() == 1; }));
  }
  EXPECT_TRUE(call.Done());
  EXPECT_EQ(call.Response().failure, HttpFailure::Cancelled);
  call.Cancel();  // safe with the service gone
  EXPECT_EQ(calls, 0);
}

// --- Offline ---------------------------------------------------------------------------------

TEST_F(HttpServiceTest, OfflineEveryRequestFailsAsALostNetworkAndNothingReachesTheServer) {
  // The 2 second delay keeps this request open while the network is switched off.
  server.Script("/slow", Reply(200, "s", 2));
  server.Script("/x", Reply(200, "x"));
  int runningCalls = 0;
  HttpResponse running;
  HttpCall inFlight = http->Send(Get(server.Url("/slow")), [&](const HttpResponse& r) {
    ++runningCalls;
    running = r;
  });
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return server.RequestCount() == 1; }));

  http->SetOffline(true);
  EXPECT_TRUE(http->Offline());
  // Fetch runs frames, and those also hand over the failure of the transfer that was already
  // running, so no extra pumping is needed before its checks.
  const auto r = Fetch(Post(server.Url("/x"), "{}"));
  EXPECT_EQ(r.failure, HttpFailure::Connect);
  EXPECT_EQ(r.error, "offline: the network is off");
  EXPECT_EQ(runningCalls, 1) << "the transfer running when the network went is failed too";
  EXPECT_EQ(running.failure, HttpFailure::Connect);
  // Still the one request from before the switch: the offline POST did not reach the server.
  EXPECT_EQ(server.RequestCount(), 1u);

  // The switch is not final; the same service must work again without being rebuilt.
  http->SetOffline(false);
  const auto back = Fetch(Get(server.Url("/x")));
  EXPECT_EQ(back.failure, HttpFailure::None) << back.error;
  EXPECT_EQ(back.body, "x");
}

// --- Hand-over on the main loop --------------------------------------------------------------

TEST_F(HttpServiceTest, SeveralRequestsInFlightAreHandedOverAsTheyFinishEachOnce) {
  // The delays run against the order of sending, so the order of hand-over shows that a slow
  // request does not hold up the ones behind it.
  server.Script("/slow", Reply(200, "slow", 0.6));
  server.Script("/mid", Reply(200, "mid", 0.3));
  server.Script("/fast", Reply(200, "fast"));
  std::vector<std::string> order;
  // Keeps the handles alive for the whole test, since dropping them would cancel the calls.
  std::vector<HttpCall> calls;
  for (const char* path : {"/slow", "/mid", "/fast"})
    calls.push_back(http->Send(Get(server.Url(path)), [&](const HttpResponse& r) { order.push_back(r.body); }));
  EXPECT_EQ(http->InFlight(), 3u);
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return order.size() == 3; }));
  world->RunFrames(5);
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "mid", "slow"}));
  EXPECT_EQ(http->InFlight(), 0u);
  for (const auto& c : calls) EXPECT_TRUE(c.Done());
}

TEST_F(HttpServiceTest, ResultsArriveInsideAFrameNeverInsideSend) {
  int calls = 0;
  std::int64_t frame = -1;
  // Offline, a result is ready without any network wait, which makes the frame of its arrival
  // predictable.
  http->SetOffline(true);
  HttpCall call = http->Send(Get(server.Url("/x")), [&](const HttpResponse&) {
    ++calls;
    frame = world->clock().frameCount;
  });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(call.Pending());
  const auto before = world->clock().frameCount;
  world->Frame(1.0f / 30);
  EXPECT_EQ(calls, 1);
  // The callback sees the number of the frame it runs in: the counter has already moved on by one
  // when results are handed over.
  EXPECT_EQ(frame, before + 1);
  world->RunFrames(5);
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpServiceTest, ACallbackThatThrowsIsLoggedAndTheOthersStillRun) {
  // Both calls fail at once and are handed over in the same poll, so an exception that escaped
  // from the first would take the second callback down with it.
  http->SetOffline(true);
  int after = 0;
  HttpCall a = http->Send(Get(server.Url("/x")), [](const HttpResponse&) { throw std::runtime_error("boom"); });
  HttpCall b = http->Send(Get(server.Url("/x")), [&](const HttpResponse&) { ++after; });
  world->RunFrames(2);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(world.Logged("HTTP completion callback failed: boom"));
}

TEST_F(HttpServiceTest, ACallbackMaySendTheNextRequest) {
  server.Script("/first", Reply(200, "1"));
  server.Script("/second", Reply(200, "2"));
  std::vector<std::string> bodies;
  // Must outlive the first callback: a handle local to that callback would be destroyed on its
  // return and cancel the second request.
  HttpCall next;
  HttpCall first = http->Send(Get(server.Url("/first")), [&](const HttpResponse& r) {
    bodies.push_back(r.body);
    // Sending from inside a hand-over adds a call while the service is still working through
    // finished ones, so that pass must tolerate its list changing.
    next = http->Send(Get(server.Url("/second")), [&](const HttpResponse& r2) { bodies.push_back(r2.body); });
  });
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies, (std::vector<std::string>{"1", "2"}));
}

// --- Routines --------------------------------------------------------------------------------

Routine FetchInRoutine(HttpService* http, HttpRequest request, HttpResponse* out, std::int64_t* frame, World* w) {
  *out = co_await http->Send(std::move(request));
  *frame = w->clock().frameCount;
}

// Awaits a call that the caller goes on holding. The handle and the output variables are passed by
// pointer, so they must outlive the routine.
Routine AwaitCall(HttpCall* call, HttpResponse* out, std::int64_t* frame, World* w) {
  *out = co_await *call;
  *frame = w->clock().frameCount;
}

// Covers both ways to await: a temporary call that lives inside the routine, and a named one that
// also has a callback. Awaiting must not replace the callback or send the request again, hence the
// two requests counted at the end.
TEST_F(HttpServiceTest, ARoutineAwaitsTheCallAndResumesInTheFrameOfTheHandOver) {
  server.Script("/api/v1/join", Reply(200, "{\"participant_id\":7}", 0.1));
  HttpResponse viaTemporary, viaHandle;
  // A value of -1 stands for "not resumed yet"; real frame numbers are zero or more, which the
  // wait below depends on.
  std::int64_t temporaryFrame = -1, callbackFrame = -1, handleFrame = -1;
  world->scheduler().Start(
      FetchInRoutine(http, Get(server.Url("/api/v1/join")), &viaTemporary, &temporaryFrame, &*world));
  HttpCall call = http->Send(Get(server.Url("/api/v1/join")),
                             [&](const HttpResponse&) { callbackFrame = world->clock().frameCount; });
  world->scheduler().Start(AwaitCall(&call, &viaHandle, &handleFrame, &*world));
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return temporaryFrame >= 0 && handleFrame >= 0; }));
  for (const auto* r : {&viaTemporary, &viaHandle}) {
    EXPECT_EQ(r->failure, HttpFailure::None) << r->error;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{\"participant_id\":7}");
  }
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(handleFrame, callbackFrame) << "the awaiting routine resumes in the frame its call is handed over";
}

TEST_F(HttpServiceTest, ARoutineAwaitingACancelledCallResumesWithCancelled) {
  server.Script("/slow", Reply(200, "s", 2));
  // Sent without a callback: the awaiting routine is the only receiver.
  HttpCall call = http->Send(Get(server.Url("/slow")));
  HttpResponse out;
  std::int64_t frame = -1;
  world->scheduler().Start(AwaitCall(&call, &out, &frame, &*world));
  world->RunFrames(2);
  // Shows that the routine is really suspended before the cancel, so its later resumption is
  // caused by the cancel.
  EXPECT_EQ(frame, -1);
  call.Cancel();
  world->RunFrames(2);
  // Cancelling must wake the routine. If it were simply left suspended, any code behind the await,
  // such as clean-up, would not run.
  EXPECT_GE(frame, 0);
  EXPECT_EQ(out.failure, HttpFailure::Cancelled);
}

TEST_F(HttpServiceTest, ACancelledRoutineTakesItsRequestWithIt) {
  server.Script("/slow", Reply(200, "s", 2));
  HttpResponse out;
  std::int64_t frame = -1;
  // The call is a temporary inside the routine, so the routine is its sole owner and no handle to
  // it exists out here.
  auto handle = world->scheduler().Start(FetchInRoutine(http, Get(server.Url("/slow")), &out, &frame, &*world));
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return server.RequestCount() == 1; }));
  EXPECT_EQ(http->InFlight(), 1u);
  handle.Cancel();
  world->RunFrames(2);
  // Ending the routine destroys the temporary call, which cancels the request long before the 2
  // second answer is due.
  EXPECT_EQ(http->InFlight(), 0u);
  // The routine was ended at its await and not resumed with a Cancelled result, unlike in the test
  // before, where the call was cancelled and the routine lived on.
  EXPECT_EQ(frame, -1);
}

}  // namespace
