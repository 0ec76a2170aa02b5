// The teacher's pages in a real browser: Debian's headless Chromium, driven over the WebDriver
// protocol by chromedriver, logs in through the form, creates a class through the form, and
// takes screenshots of the login, the class page and the leaderboard, changes the teacher's
// password through its form and opens a pupil's trace (the shots are written to
// server-screenshots/ in the test's working folder, to be looked at).
//
// Skipped, with a message, when chromium or chromedriver is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TeacherFixture.h"

using namespace qor;
using namespace qor::test;
using nlohmann::json;

namespace {

constexpr const char* kDriver = "/usr/bin/chromedriver";
constexpr const char* kBrowser = "/usr/bin/chromium";

// chromedriver as a child process on a free port, with one browser session.
class Browser {
 public:
  // The port is chosen before the fork, so parent and child both know it.
  Browser() : port_(ClosedPort()) {
    pid_ = ::fork();
    // The child turns into chromedriver. execl returns only if it fails, and _exit then ends the
    // child without running the test program's exit handlers a second time.
    if (pid_ == 0) {
      const std::string portArg = "--port=" + std::to_string(port_);
      ::execl(kDriver, kDriver, portArg.c_str(), "--silent", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 200 × 50 ms, about 10 s, for the driver to listen. If it never does, the calls
    // below come back empty and ok() is false.
    for (int i = 0; i < 200 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // In these nested braces, nlohmann's json makes an object of a list made up of pairs that
    // start with a string, and an array of any other, such as the args. Headless mode needs no
    // display, Chromium does not start as root with its sandbox on, and the shared-memory switch
    // helps in containers where /dev/shm is small.
    const json caps = {{"capabilities",
                        {{"alwaysMatch",
                          {{"browserName", "chrome"},
                           {"goog:chromeOptions",
                            {{"binary", kBrowser},
                             {"args", {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                                       "--window-size=1000,760", "--lang=da"}}}}}}}}};
    const json r = Call("POST", "/session", caps);
    // With a JSON pointer, value() gives the default when the path is missing, so a refused
    // session leaves session_ empty. It needs an object to look in, which is why Call answers
    // failures with an empty object and not with null.
    session_ = r.value("/value/sessionId"_json_pointer, std::string());
  }
  ~Browser() {
    // The session is ended while the driver still runs, so that the driver closes the browser;
    // stopping the driver first could leave Chromium behind.
    if (!session_.empty()) Call("DELETE", "/session/" + session_, nullptr);
    // The check matters: after a failed fork pid_ is -1, and kill(-1) would signal every process
    // the user may signal. waitpid then collects the child, so no zombie remains.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !session_.empty(); }

  void Go(const std::string& url) { Call("POST", Path("/url"), {{"url", url}}); }
  void Size(int width, int height) { Call("POST", Path("/window/rect"), {{"width", width}, {"height", height}}); }
  // WebDriver wraps an element's id in an object with one member under a long fixed key, so the
  // first value is taken without naming the key. An answer that is not an object gives an empty
  // id.
  std::string Element(const std::string& css) {
    const json r = Call("POST", Path("/element"), {{"using", "css selector"}, {"value", css}});
    const json& v = r["value"];
    return v.is_object() && !v.empty() && v.begin()->is_string() ? v.begin()->get<std::string>() : std::string();
  }
  void Type(const std::string& css, const std::string& text) {
    Call("POST", Path("/element/" + Element(css) + "/value"), {{"text", text}});
  }
  // The protocol wants a JSON object as the body of a POST even when there is nothing to say,
  // hence {} and not null.
  void Click(const std::string& css) { Call("POST", Path("/element/" + Element(css) + "/click"), json::object()); }
  // innerText is the text as rendered: escaped markup appears as its characters, and content that
  // is not displayed is left out. The tests rely on both.
  std::string Text() {
    const json r = Call("POST", Path("/execute/sync"), {{"script", "return document.body.innerText"}, {"args", json::array()}});
    return r["value"].is_string() ? r["value"].get<std::string>() : std::string();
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
  // The page as a PNG, written to `file`; its size in bytes.
  std::size_t Screenshot(const std::filesystem::path& file) {
    const json r = Call("GET", Path("/screenshot"), nullptr);
    if (!r["value"].is_string()) return 0;
    const std::string b64 = r["value"].get<std::string>();
    // Base64 uses four characters for three bytes, so a buffer as long as the text is big enough;
    // it is cut to the decoded length afterwards.
    std::string png(b64.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(png.data()), png.size(), b64.data(), b64.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
      return 0;
    png.resize(len);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << png;
    // rfind from position 0 looks only at the start, so this checks the PNG signature. Other data
    // gives 0, though the file has been written by then and can be looked at.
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
    // Starting a browser or loading a page can hold back the driver's answer for a long time on a
    // busy machine.
    c.set_read_timeout(60);
    httplib::Result r = method == "GET"      ? c.Get(path.c_str())
                        : method == "DELETE" ? c.Delete(path.c_str())
                                             : c.Post(path.c_str(), body.dump(), "application/json");
    // No answer and an answer that is not JSON both become an empty object, so a failure shows up
    // in what the caller reads and not as an exception.
    if (!r) return json::object();
    json j = json::parse(r->body, nullptr, false);
    return j.is_discarded() ? json::object() : j;
  }
  int port_;
  pid_t pid_ = -1;
  std::string session_;
};

class BrowserTest : public TeacherTest {
 protected:
  // A skip in SetUp keeps the test body from running, so no Browser is constructed and nothing is
  // forked.
  void SetUp() override {
    if (::access(kDriver, X_OK) != 0 || ::access(kBrowser, X_OK) != 0)
      GTEST_SKIP() << "chromium and chromium-driver are not installed (scripts/deps installs them)";
  }
  std::filesystem::path Shot(const std::string& name) {
    return std::filesystem::current_path() / "server-screenshots" / (name + ".png");
  }
};

}  // namespace

TEST_F(BrowserTest, ATeacherLogsInCreatesAClassThroughTheFormAndSeesItsLeaderboard) {
  Browser b;
  ASSERT_TRUE(b.ok()) << "chromedriver gave no session";
  const std::string base = server.BaseUrl();

  b.Go(base + "/klasser");
  EXPECT_EQ(b.Url(), base + "/login") << "the pages send a stranger to the login";
  // A rough check by size that something was drawn; whether it looks right is left to a person.
  EXPECT_GT(b.Screenshot(Shot("login")), 5000u);
  b.Type("#navn", "Jensen");
  b.Type("#kode", kTeacherPassword);
  b.Click("button[type=submit]");
  EXPECT_EQ(b.UrlOnceItIs(base + "/klasser"), base + "/klasser");
  EXPECT_NE(b.Text().find("Du har ingen klasser endnu."), std::string::npos);

  b.Type("#klasse", "7.a");
  b.Type("#skole", "Kløverdalskolen");
  b.Type("#begivenhed", "Løbeugen 2026");
  b.Click("#opret button[type=submit]");
  auto classes = server.store().Classes(jensenId, nullptr);
  // The click can return before the form's post has been handled, so the store is asked again for
  // up to 10 s.
  for (int i = 0; i < 100 && classes.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    classes = server.store().Classes(jensenId, nullptr);
  }
  ASSERT_EQ(classes.size(), 1u) << "the form created the class";
  const auto& made = classes[0];
  EXPECT_EQ(made.name, "7.a");
  EXPECT_EQ(made.school, "Kløverdalskolen");
  EXPECT_EQ(b.UrlOnceItIs(base + "/klasser/" + std::to_string(made.id)), base + "/klasser/" + std::to_string(made.id));
  EXPECT_NE(b.Text().find(made.code), std::string::npos);

  // Pupils join with the code the page shows and run.
  const char* names[] = {"Ida", "Bo", "Aisha", "Mikkel <3", "Sofie"};
  int n = 0;
  for (const char* name : names) {
    // Post is not told which pupil is running; the runs belong to the one who joined last, so they
    // must follow that join directly.
    ASSERT_TRUE(JoinAndKeep(made.code, name).ok);
    // n % 3 + 1 runs each: 1, 2, 3, 1 and 2 in the order of the names. With the distances below,
    // Sofie gets 2 × 2500 m and Ida 1 × 1500 m.
    for (int i = 0; i <= n % 3; ++i) {
      char id[40];
      // The pupil and run numbers fill six digits each of the last group, so no id repeats and
      // each post counts as a new run.
      std::snprintf(id, sizeof id, "cccccccc-0000-4000-8000-%06d%06d", n, i);
      SessionPackage p = FinalPackage(id);
      p.activity.distance_m = 1500.0f + 250.0f * static_cast<float>(n);
      ASSERT_TRUE(Post(p).ok);
    }
    ++n;
  }
  b.Go(base + "/klasser/" + std::to_string(made.id));
  const std::string classText = b.Text();
  EXPECT_NE(classText.find("Elever (5)"), std::string::npos) << classText;
  EXPECT_NE(classText.find("Mikkel <3"), std::string::npos) << "markup shown as text";
  EXPECT_GT(b.Screenshot(Shot("class")), 10000u);

  b.Go(base + "/klasser/" + std::to_string(made.id) + "/stilling");
  const std::string board = b.Text();
  // The place in the page's text stands for the rank: whoever is found earlier is higher on the
  // board.
  EXPECT_LT(board.find("Sofie"), board.find("Ida")) << "Sofie ran three times, Ida once";
  EXPECT_GT(b.Screenshot(Shot("leaderboard")), 10000u);
  b.Size(390, 844);  // a phone
  EXPECT_GT(b.Screenshot(Shot("leaderboard-phone")), 5000u);
}

TEST_F(BrowserTest, ATeacherChangesTheirPasswordThroughTheFormAndReadsAPupilsTrace) {
  Browser b;
  ASSERT_TRUE(b.ok()) << "chromedriver gave no session";
  const std::string base = server.BaseUrl();
  // Creates the class directly in the store with a known code, as the form has its own test.
  const auto made = server.store().CreateClass(jensenId, {"7.a", "Kløverdalskolen", "Løbeugen 2026", ""}, "HJ7K", {},
                                               server::NowMs(), nullptr);
  ASSERT_TRUE(made);
  const JoinResult ida = JoinAndKeep("HJ7K", "Ida");
  ASSERT_TRUE(ida.ok);
  // The run and the trace below share this id, which ties the trace to the run.
  const std::string session = "dddddddd-0000-4000-8000-000000000001";
  ASSERT_TRUE(Post(FinalPackage(session)).ok);
  {
    auto c = Raw();
    // `fields` names the 13 columns once, and each sample lists its values in that order. In the
    // second row 10.8 m in 5 s give the speed 2.16, and the total of 21 is 10.2 + 10.8. One event
    // carries markup, to see how the page shows it.
    const std::string batch =
        R"({"session_id":")" + session +
        R"(","seq":1,"final":true,"sent_at":"2026-10-12T08:20:00Z","net":"wifi","platform":"Android 14",)"
        R"("device":"Pixel 7","totals":{"trace_m":2345.6,"trace_s":1200,"run_m":2345.6,"run_s":1200},)"
        R"("fields":["t","dt","m","total_m","speed","cruising","challenge_speed","paused","s1","s2","s3","s4","s5"],)"
        R"("samples":[[5,5,10.2,10.2,2.04,2,0,0,2,2.1,1.9,2,2],[10,5,10.8,21,2.16,2.1,0,0,2.1,2.2,2,2.1,2.1]],)"
        R"("events":[[0,"begin","qor-1807 difficulty 1"],[312.4,"challenge","SpeedUp won -- won so far 1"],)"
        R"([640.1,"pause","autopause <b>not bold</b>"],[1190,"end","completed=True points=622"]],"log":[]})";
    const auto r = c.Post("/api/v1/debug/trace", {{"Authorization", "Bearer " + ida.data.participant_token}}, batch,
                          "application/json; charset=utf-8");
    ASSERT_TRUE(r && r->status == 200);
  }

  b.Go(base + "/login");
  b.Type("#navn", "Jensen");
  b.Type("#kode", kTeacherPassword);
  b.Click("button[type=submit]");
  // The link clicked next is on the page behind the login, so the test stops here if that page
  // never comes.
  ASSERT_EQ(b.UrlOnceItIs(base + "/klasser"), base + "/klasser");
  b.Click("nav a[href='/adgangskode']");
  ASSERT_EQ(b.UrlOnceItIs(base + "/adgangskode"), base + "/adgangskode");
  b.Type("#gammel", kTeacherPassword);
  b.Type("#ny", "blå-hest ved åen 7");
  b.Type("#gentag", "blå-hest ved åen 7");
  b.Click("#adgangskode button[type=submit]");
  std::string text = b.Text();
  // Waits for the notice itself, up to 10 s, because the click may return before the answer is
  // shown.
  for (int i = 0; i < 100 && text.find("Adgangskoden er skiftet.") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = b.Text();
  }
  EXPECT_NE(text.find("Adgangskoden er skiftet."), std::string::npos) << text;
  // Reads the teacher back from the store, so the change is proved by the saved hash and not just
  // by the notice.
  const auto t = server.store().FindTeacher("Jensen", nullptr);
  ASSERT_TRUE(t);
  EXPECT_TRUE(server::Secrets::VerifyPassword(t->passwordHash, "blå-hest ved åen 7")) << "the form changed it";
  EXPECT_GT(b.Screenshot(Shot("password")), 5000u);

  b.Go(base + "/klasser/" + std::to_string(made->id) + "/elever/" + std::to_string(ida.data.participant_id));
  // The trace sits in a closed details element, whose content innerText leaves out until it is
  // opened.
  b.Click("details.trace summary");
  text = b.Text();
  EXPECT_NE(text.find("SpeedUp won -- won so far 1"), std::string::npos) << text;
  EXPECT_NE(text.find("autopause <b>not bold</b>"), std::string::npos) << "markup in a trace is shown as text";
  EXPECT_GT(b.Screenshot(Shot("pupil-trace")), 10000u);
}
