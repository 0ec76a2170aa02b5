// HTTP over the browser's fetch, in a real browser: qor-server serves the fetch-check page
// (tests/pages/FetchCheck.cpp, built by the web build into <web build>/fetch-check), headless
// Chromium runs it, and what the page's HttpService got back must be what the server answers
// a native client: status, body, headers, a POST's body, a binary file whole, a request header
// that reaches the server (a 304), and each failure as the failure HttpService names, a
// time-out too (a loopback server that answers a second after the page's half-second limit).
//
// Skipped, with a message, unless QOR_WEB_FETCH_CHECK names that folder and chromium and
// chromium-driver are installed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ServerFixture.h"
#include "WebSite.h"
#include "support/Browser.h"

using namespace qor;
using namespace qor::test;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string CheckFolder() {
  const char* folder = std::getenv("QOR_WEB_FETCH_CHECK");
  return folder && fs::is_regular_file(fs::path(folder) / "index.html") ? folder : "";
}

class WebFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CheckFolder().empty())
      GTEST_SKIP() << "QOR_WEB_FETCH_CHECK does not name the fetch-check page's folder (the web build with "
                      "tests makes it: build/web/fetch-check)";
    if (!Browser::Installed())
      GTEST_SKIP() << "chromium and chromium-driver are not installed (scripts/deps installs them)";
    std::string error;
    auto site = server::WebSite::Load(CheckFolder(), &error);
    ASSERT_TRUE(site) << error;
    server::ServiceOptions o = RunningServer::Defaults();
    o.web = std::make_shared<const server::WebSite>(std::move(*site));
    running = std::make_unique<RunningServer>(database.location, o);
  }

  TestDatabase database;
  std::unique_ptr<RunningServer> running;
};

}  // namespace

TEST_F(WebFetchTest, ThePagesRequestsGetWhatTheServerAnswersANativeClient) {
  LoopbackHttpServer slowServer;
  LoopbackHttpServer::Answer late;
  late.status = 200;
  late.body = "late";
  late.delaySeconds = 1.5;
  slowServer.Script("/slow", late);
  Browser b;
  ASSERT_TRUE(b.ok()) << "chromedriver gave no session";
  b.Go(running->BaseUrl() + "/?slow=" + HttpQorApi::EscapeQuery(slowServer.Url("/slow")));
  json got;
  ASSERT_TRUE(Browser::WaitFor([&] {
    got = b.Run("return window.qorFetchCheck === undefined ? null : window.qorFetchCheck");
    return got.is_object() && got.value("done", false);
  }, 30)) << "the page reported nothing: " << got.dump();

  httplib::Client native("127.0.0.1", running->port());
  native.set_decompress(true);

  const auto health = native.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(got["health"]["failure"], "");
  EXPECT_EQ(got["health"]["status"], 200);
  EXPECT_EQ(got["health"]["bodyHead"], health->body.substr(0, 200));
  EXPECT_EQ(got["health"]["headers"].value("content-type", ""), health->get_header_value("Content-Type"));

  EXPECT_EQ(got["missing"]["failure"], "") << "a 404 is an answer";
  EXPECT_EQ(got["missing"]["status"], 404);

  const auto join = native.Post("/api/v1/join", R"({"code":"ZZZZ","username":"Ida"})", "application/json");
  ASSERT_TRUE(join);
  EXPECT_EQ(got["join"]["failure"], "");
  EXPECT_EQ(got["join"]["status"], join->status) << "the POST and its body reached the API as sent";
  EXPECT_EQ(got["join"]["bodyHead"], join->body.substr(0, 200));

  std::ifstream wasmFile(fs::path(CheckFolder()) / "index.wasm", std::ios::binary);
  const std::string wasm((std::istreambuf_iterator<char>(wasmFile)), std::istreambuf_iterator<char>());
  ASSERT_GT(wasm.size(), 64u * 1024) << "big enough for many body chunks";
  const auto wasmNative = native.Get("/index.wasm", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(wasmNative);
  EXPECT_EQ(got["wasm"]["failure"], "");
  EXPECT_EQ(got["wasm"]["status"], 200);
  EXPECT_EQ(got["wasm"]["bodySize"], wasm.size()) << "the whole file, inflated by the browser";
  EXPECT_EQ(got["wasm"]["wasmMagic"], true);
  EXPECT_EQ(got["wasm"]["headers"].value("content-type", ""), "application/wasm");
  EXPECT_EQ(got["wasm"]["headers"].value("etag", ""), wasmNative->get_header_value("ETag"));

  EXPECT_EQ(got["revalidated"]["failure"], "");
  EXPECT_EQ(got["revalidated"]["status"], 304) << "If-None-Match went with the request";

  EXPECT_EQ(got["tooLarge"]["failure"], "too large");
  EXPECT_EQ(got["tooLarge"]["status"], 0);
  EXPECT_EQ(got["closed"]["failure"], "connect");
  EXPECT_EQ(got["closed"]["status"], 0);
  EXPECT_EQ(got["slow"]["failure"], "timeout");
  EXPECT_EQ(got["slow"]["status"], 0);
  EXPECT_EQ(slowServer.RequestCount(), 1u) << "the request went out and was not answered in time";
  EXPECT_EQ(got["cancelledCallbackRan"], false);
  EXPECT_EQ(got["cancelledDone"], true);
}
