#pragma once
// Debian's headless Chromium driven over the WebDriver protocol by chromedriver, for the tests
// that look at a page in a real browser: the teacher's pages (tests/server/BrowserTest.cpp)
// and the pupils' web app (tests/server/WebAppTest.cpp).
//
//   Browser b(540, 960);                       // chromedriver on a free port, one session
//   b.Go(url); b.Click("#login"); b.Screenshot(file);
//   json v = b.Run("return document.title");   // a script's value, as JSON
//   b.Tap(120, 300);                           // a finger at viewport coordinates
//   b.WaitFor([&] { return b.QorState()["ready"] == true; }, 30);
//
// Installed() says whether both programs are there; a test skips with a message when not.
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace qor::test {

class Browser {
 public:
  using json = nlohmann::json;
  static constexpr const char* kDriver = "/usr/bin/chromedriver";
  static constexpr const char* kBrowser = "/usr/bin/chromium";

  static bool Installed() { return ::access(kDriver, X_OK) == 0 && ::access(kBrowser, X_OK) == 0; }

  // `width` × `height` is the window; `extraArgs` go to Chromium after the usual ones.
  explicit Browser(int width = 1000, int height = 760, const std::vector<std::string>& extraArgs = {})
      : port_(ClosedPort()) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string portArg = "--port=" + std::to_string(port_);
      ::execl(kDriver, kDriver, portArg.c_str(), "--silent", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    json args = {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=" + std::to_string(width) + "," + std::to_string(height), "--lang=da"};
    for (const auto& a : extraArgs) args.push_back(a);
    const json caps = {
        {"capabilities",
         {{"alwaysMatch", {{"browserName", "chrome"}, {"goog:chromeOptions", {{"binary", kBrowser}, {"args", args}}}}}}}};
    const json r = Call("POST", "/session", caps);
    session_ = r.value("/value/sessionId"_json_pointer, std::string());
  }
  ~Browser() {
    if (!session_.empty()) Call("DELETE", "/session/" + session_, nullptr);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool ok() const { return !session_.empty(); }

  void Go(const std::string& url) { Call("POST", Path("/url"), {{"url", url}}); }
  void Reload() { Call("POST", Path("/refresh"), json::object()); }
  void Size(int width, int height) { Call("POST", Path("/window/rect"), {{"width", width}, {"height", height}}); }
  std::string Element(const std::string& css) {
    const json r = Call("POST", Path("/element"), {{"using", "css selector"}, {"value", css}});
    const json& v = r["value"];
    return v.is_object() && !v.empty() && v.begin()->is_string() ? v.begin()->get<std::string>() : std::string();
  }
  void Type(const std::string& css, const std::string& text) {
    Call("POST", Path("/element/" + Element(css) + "/value"), {{"text", text}});
  }
  void Click(const std::string& css) { Call("POST", Path("/element/" + Element(css) + "/click"), json::object()); }
  std::string Text() {
    const json v = Run("return document.body.innerText");
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  std::string Url() {
    const json r = Call("GET", Path("/url"), nullptr);
    return r["value"].is_string() ? r["value"].get<std::string>() : std::string();
  }
  // The address once it is `expected`, or the last one seen after 10 s: a form's post and its
  // redirect may still be on their way when the click returns on a loaded machine.
  std::string UrlOnceItIs(const std::string& expected) {
    std::string url = Url();
    for (int i = 0; i < 100 && url != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      url = Url();
    }
    return url;
  }

  // The value a script returns (its body, as of a function: "return ..."), as JSON; a script
  // that throws gives an object with "error" (WebDriver's error), so a test can tell.
  json Run(const std::string& script, const json& args = json::array()) {
    const json r = Call("POST", Path("/execute/sync"), {{"script", script}, {"args", args}});
    return r.contains("value") ? r["value"] : json{{"error", "no answer from chromedriver"}};
  }
  // The pupils' web app's state object (window.qorState), or null before the page made it.
  json QorState() { return Run("return window.qorState === undefined ? null : window.qorState"); }

  // A finger's tap at viewport coordinates (CSS pixels): touch events as on a phone.
  void Tap(double x, double y) {
    const json pointer = {{"type", "pointer"},
                          {"id", "finger"},
                          {"parameters", {{"pointerType", "touch"}}},
                          {"actions",
                           {{{"type", "pointerMove"}, {"duration", 0}, {"x", static_cast<int>(x)}, {"y", static_cast<int>(y)},
                             {"origin", "viewport"}},
                            {{"type", "pointerDown"}, {"button", 0}},
                            {{"type", "pause"}, {"duration", 60}},
                            {{"type", "pointerUp"}, {"button", 0}}}}};
    Call("POST", Path("/actions"), {{"actions", json::array({pointer})}});
    Call("DELETE", Path("/actions"), nullptr);
  }
  // Keys pressed on the focused page, one after another ("\uE007" is Return).
  void Keys(const std::string& text) {
    json actions = json::array();
    for (std::size_t i = 0; i < text.size();) {
      // One UTF-8 character at a time.
      std::size_t n = 1;
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0xF0) n = 4;
      else if (c >= 0xE0) n = 3;
      else if (c >= 0xC0) n = 2;
      const std::string key = text.substr(i, n);
      actions.push_back({{"type", "keyDown"}, {"value", key}});
      actions.push_back({{"type", "keyUp"}, {"value", key}});
      i += n;
    }
    Call("POST", Path("/actions"), {{"actions", json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", actions}}})}});
    Call("DELETE", Path("/actions"), nullptr);
  }

  // Polls `done` every 100 ms for up to `seconds` of real time; its last answer.
  static bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }

  // The page as a PNG, written to `file`; its size in bytes.
  std::size_t Screenshot(const std::filesystem::path& file) {
    const json r = Call("GET", Path("/screenshot"), nullptr);
    if (!r["value"].is_string()) return 0;
    const std::string b64 = r["value"].get<std::string>();
    std::string png(b64.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(png.data()), png.size(), b64.data(), b64.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
      return 0;
    png.resize(len);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << png;
    return png.rfind("\x89PNG\r\n\x1a\n", 0) == 0 ? len : 0;
  }

 private:
  bool Ready() {
    httplib::Client c("127.0.0.1", port_);
    const auto r = c.Get("/status");
    return r && r->status == 200;
  }
  std::string Path(const std::string& tail) const { return "/session/" + session_ + tail; }
  json Call(const std::string& method, const std::string& path, const json& body) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60);
    httplib::Result r = method == "GET"      ? c.Get(path.c_str())
                        : method == "DELETE" ? c.Delete(path.c_str())
                                             : c.Post(path.c_str(), body.dump(), "application/json");
    if (!r) return json::object();
    json j = json::parse(r->body, nullptr, false);
    return j.is_discarded() ? json::object() : j;
  }
  int port_;
  pid_t pid_ = -1;
  std::string session_;
};

}  // namespace qor::test
