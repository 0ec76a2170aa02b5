// The browser build's transfer library turns the clients' header lines into fetch's pairs, the
// browser's header block into the lines HttpService's header callback reads, and each way a
// fetch can end into the CURLcode HttpService maps to its failures.
#include "platform/net/web/CurlOverFetch.h"

#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/net/SmtpClient.h"
#include "support/TestWorld.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor::platform::fetch {
namespace {

using Pair = std::optional<std::pair<std::string, std::string>>;

TEST(CurlOverFetchTest, RequestHeaderLinesBecomePairsAndRemovalsSendNothing) {
  struct Case {
    const char* line;
    Pair expected;
  };
  const Case cases[] = {
      {"Authorization: Bearer abc", std::pair{std::string("Authorization"), std::string("Bearer abc")}},
      {"X-Key:value:with:colons", std::pair{std::string("X-Key"), std::string("value:with:colons")}},
      {"Content-Type:  application/json  ", std::pair{std::string("Content-Type"), std::string("application/json")}},
      {"X-Empty;", std::pair{std::string("X-Empty"), std::string()}},
      {"Accept:", std::nullopt},   // takes the library's default away: nothing to send
      {"Expect: ", std::nullopt},  // the same with a space
      {": value", std::nullopt},
      {";", std::nullopt},
      {"no separator", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RequestHeaderOf(c.line), c.expected) << '"' << c.line << '"';
}

TEST(CurlOverFetchTest, ResponseHeaderBlockIsFedAsStatusLineHeaderLinesAndEnd) {
  const std::vector<std::string> expected = {"HTTP/1.1 201 Created\r\n", "content-type: application/json\r\n",
                                             "etag: \"7\"\r\n", "x-last: 1\r\n", "\r\n"};
  // The browser's block ends its lines with CRLF; a bare LF and blank lines are taken too.
  EXPECT_EQ(ResponseHeaderLines(201, "Created", "content-type: application/json\r\netag: \"7\"\r\nx-last: 1\r\n"),
            expected);
  EXPECT_EQ(ResponseHeaderLines(201, "Created", "content-type: application/json\netag: \"7\"\r\n\r\nx-last: 1"),
            expected);
}

TEST(CurlOverFetchTest, AnAnswerWithoutHeadersOrStatusTextStillStartsAndEndsTheHeaders) {
  // An HTTP/2 answer carries no status text.
  EXPECT_EQ(ResponseHeaderLines(204, "", ""), (std::vector<std::string>{"HTTP/1.1 204\r\n", "\r\n"}));
}

TEST(CurlOverFetchTest, HowAFetchEndsMapsToTheCodeOfTheFailure) {
  struct Case {
    const char* what;
    bool answered;
    int status;
    double elapsedMs;
    long timeoutMs;
    std::uint64_t bytes;
    std::int64_t maxBytes;
    CURLcode expected;
  };
  const Case cases[] = {
      {"a 2xx", true, 200, 12, 30000, 100, 1000, CURLE_OK},
      {"a 404 is an answer", false, 404, 12, 30000, 9, 1000, CURLE_OK},
      {"a 503 is an answer", false, 503, 12, 30000, 9, 1000, CURLE_OK},
      {"network failure", false, 0, 12, 30000, 0, 1000, CURLE_COULDNT_CONNECT},
      {"failure just before the time-out", false, 0, 994, 1000, 0, 1000, CURLE_COULDNT_CONNECT},
      {"failure at the time-out", false, 0, 1000, 1000, 0, 1000, CURLE_OPERATION_TIMEDOUT},
      {"time-out after the headers came", false, 200, 1003, 1000, 0, 1000, CURLE_OPERATION_TIMEDOUT},
      {"body at the limit", true, 200, 12, 30000, 1000, 1000, CURLE_OK},
      {"body one byte over", true, 200, 12, 30000, 1001, 1000, CURLE_FILESIZE_EXCEEDED},
      {"error page over the limit", false, 500, 12, 30000, 1001, 1000, CURLE_FILESIZE_EXCEEDED},
      {"no limit", true, 200, 12, 30000, 1u << 30, 0, CURLE_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResultOf(c.answered, c.status, c.elapsedMs, c.timeoutMs, c.bytes, c.maxBytes), c.expected) << c.what;
}

// The whole multi interface under node, which has no XMLHttpRequest: a request ends on a later
// poll as a Connect failure, as on a phone without a network, and a mail is not sent.
TEST(CurlOverFetchTest, WithoutTheBrowsersRequestsARequestFailsAsConnectAndMailIsNotSent) {
#ifndef __EMSCRIPTEN__
  GTEST_SKIP() << "the transfer library over fetch is the WebAssembly build's";
#else
  qor::test::TestWorld world;
  HttpService http({}, &world->log());
  HttpRequest request;
  request.url = "http://127.0.0.1:8080/api/v1/join";
  std::optional<HttpResponse> got;
  HttpCall call = http.Send(request, [&got](const HttpResponse& r) { got = r; });
  EXPECT_FALSE(got.has_value());  // never inside Send
  for (int i = 0; i < 3 && !got; ++i) http.Poll();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->failure, HttpFailure::Connect);
  EXPECT_EQ(got->error, "no HTTP requests in this JavaScript environment");
  EXPECT_EQ(got->status, 0);

  std::optional<SmtpResult> mail;
  SmtpSettings settings;
  settings.server = "mail.example.org:587";
  auto routine = world->scheduler().Start(SmtpClient::Send(settings, {"a@example.org", "b@example.org", "Emne", "Tekst"},
                                                           [&mail](const SmtpResult& r) { mail = r; }));
  for (int i = 0; i < 5 && !mail; ++i) world->Frame(1.0f / 30);
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->ok);
  EXPECT_EQ(mail->error, "a web page sends no mail");
#endif
}

}  // namespace
}  // namespace qor::platform::fetch
