// A page that puts the web build's HTTP (HttpService over the browser's fetch) through its
// paces against the server it was loaded from, and leaves what came back in
// window.qorFetchCheck for tests/server/WebFetchTest.cpp to compare with the server's own
// answers: a JSON answer, a 404, a POST with a body, a binary file over many body chunks with
// its headers, a conditional request (a request header reaching the server), an answer over
// the size limit, a closed port, a call cancelled before its answer, and, when the page's
// address names one (?slow=URL), a server that answers later than the request's time-out.
#include <emscripten/emscripten.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpService.h"

namespace {

using qor::platform::HttpCall;
using qor::platform::HttpFailureName;
using qor::platform::HttpMethod;
using qor::platform::HttpRequest;
using qor::platform::HttpResponse;
using qor::platform::HttpService;
using nlohmann::json;

EM_JS(void, qor_check_origin, (char* out, int size), { stringToUTF8(location.origin, out, size); });
EM_JS(void, qor_check_slow_url, (char* out, int size), {
  stringToUTF8(new URLSearchParams(location.search).get("slow") || "", out, size);
});
EM_JS(void, qor_check_report, (const char* text), { window.qorFetchCheck = JSON.parse(UTF8ToString(text)); });

struct Check {
  std::string name;
  HttpCall call;
  std::optional<HttpResponse> got;
};

struct Page {
  std::string origin;
  HttpService http;
  HttpService small{HttpService::Settings{16, {}}};  // answers over 16 bytes are too large
  std::vector<std::unique_ptr<Check>> checks;
  HttpCall cancelled;
  bool cancelledRan = false;
  bool revalidating = false;
  bool reported = false;
  int frames = 0;

  void Send(HttpService& service, const std::string& name, HttpRequest request) {
    auto check = std::make_unique<Check>();
    check->name = name;
    Check* c = check.get();
    check->call = service.Send(std::move(request), [c](const HttpResponse& r) { c->got = r; });
    checks.push_back(std::move(check));
  }
  HttpRequest Get(const std::string& path) const {
    HttpRequest r;
    r.url = path.starts_with("http") ? path : origin + path;
    return r;
  }
  const Check* Find(const std::string& name) const {
    for (const auto& c : checks)
      if (c->name == name) return c.get();
    return nullptr;
  }

  void Start() {
    char buffer[512];
    qor_check_origin(buffer, sizeof buffer);
    origin = buffer;
    Send(http, "health", Get("/health"));
    Send(http, "missing", Get("/no-such-file.js"));
    HttpRequest join = Get("/api/v1/join");
    join.method = HttpMethod::Post;
    join.headers = {{"Content-Type", "application/json"}};
    join.body = R"({"code":"ZZZZ","username":"Ida"})";
    Send(http, "join", join);
    Send(http, "wasm", Get("/index.wasm"));
    Send(small, "tooLarge", Get("/index.js"));
    Send(http, "closed", Get("http://127.0.0.1:9/health"));
    cancelled = http.Send(Get("/health"), [this](const HttpResponse&) { cancelledRan = true; });
    cancelled.Cancel();
    qor_check_slow_url(buffer, sizeof buffer);
    if (buffer[0]) {
      HttpRequest slow = Get(buffer);
      slow.timeoutSeconds = 0.5;
      Send(http, "slow", slow);
    }
  }

  void Frame() {
    ++frames;
    http.Poll();
    small.Poll();
    const Check* wasm = Find("wasm");
    if (!revalidating && wasm && wasm->got) {
      revalidating = true;
      HttpRequest again = Get("/index.wasm");
      again.headers = {{"If-None-Match", std::string(wasm->got->Header("ETag"))}};
      Send(http, "revalidated", again);
    }
    for (const auto& c : checks)
      if (!c->got) return;
    if (reported || !revalidating) return;
    reported = true;
    json out = {{"done", true}, {"cancelledCallbackRan", cancelledRan}, {"cancelledDone", cancelled.Done()}};
    for (const auto& c : checks) {
      json headers = json::object();
      for (const auto& [k, v] : c->got->headers) headers[k] = v;
      const std::string& body = c->got->body;
      const bool text = body.find('\0') == std::string::npos;
      out[c->name] = {{"failure", HttpFailureName(c->got->failure)},
                      {"status", c->got->status},
                      {"bodySize", body.size()},
                      {"bodyHead", text ? body.substr(0, 200) : std::string()},
                      {"wasmMagic", body.rfind(std::string("\0asm", 4), 0) == 0},
                      {"headers", headers}};
    }
    qor_check_report(out.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  }
};

Page* page = nullptr;

}  // namespace

int main() {
  page = new Page;  // lives as long as the page
  page->Start();
  emscripten_set_main_loop([] { page->Frame(); }, 0, 0);
  return 0;
}
