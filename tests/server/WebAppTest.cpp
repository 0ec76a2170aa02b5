// The pupils' web app end to end: qor-server serves the built site (QOR_WEB_SITE) beside the
// pupil API, headless Chromium opens it as a phone with a virtual pupil walking
// (?pupil=walk&kmh=5&fast=N: the walker feeds the accelerometer, N world frames per animation
// frame), and a finger drives it: the start tutorial, joining the class MP4R on the options
// tile, the first story's first chapter played to its end, the boost quiz and the result sent
// to the class. The leaderboard then holds the run, and a reload of the page keeps what was
// saved (IndexedDB): the membership and the count of starts. Screenshots of the main menu and
// of playmode land in web-screenshots/ in the test's working folder.
//
// The taps are at positions of the app's frame of 540 × 960 (as in the desktop's scripts,
// hosts/qor/*.qor), mapped through the canvas's place on the page; the window is sized so the
// page is 540 × 960 CSS pixels. What the page reports (window.qorState: ready, screen,
// firstFrameMs, frameMs, log) tells when each step is done.
//
// Skipped, with a message, unless QOR_WEB_SITE names a built site folder (scripts/web builds
// one into build/web/site) and chromium and chromium-driver are installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>

#include "ServerFixture.h"
#include "WebSite.h"
#include "support/Browser.h"

using namespace qor;
using namespace qor::test;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Sixteen times real time: the chapter's 187 s take 12 s, and the screen's lock (after 16 s
// of play without a touch) comes a second after playmode opens, after its shot.
constexpr int kFastFrames = 8;
constexpr double kFrameW = 540, kFrameH = 960;

// The built site named by QOR_WEB_SITE, or empty with the reason.
std::string SiteFolder(std::string* why) {
  const char* site = std::getenv("QOR_WEB_SITE");
  if (!site || !*site) {
    *why = "QOR_WEB_SITE is not set: build the web app (scripts/web) and set it to the site folder (build/web/site)";
    return {};
  }
  if (!fs::is_regular_file(fs::path(site) / "index.html")) {
    *why = std::string("QOR_WEB_SITE=") + site + " holds no index.html: not a built site folder";
    return {};
  }
  return site;
}

// The site as qor-server --web reads it, read once (reading gzips every file); null when
// QOR_WEB_SITE names none or it does not load.
std::shared_ptr<const server::WebSite> Site() {
  static const std::shared_ptr<const server::WebSite> site = []() -> std::shared_ptr<const server::WebSite> {
    std::string why;
    const std::string folder = SiteFolder(&why);
    if (folder.empty()) return nullptr;
    auto loaded = server::WebSite::Load(folder, &why);
    return loaded ? std::make_shared<const server::WebSite>(std::move(*loaded)) : nullptr;
  }();
  return site;
}

server::ServiceOptions WithSite() {
  server::ServiceOptions o = RunningServer::Defaults();
  o.web = Site();
  return o;
}

// The log's "[Save] Loaded" line of the page's start, with what it says.
struct SaveLine {
  std::string classJoined;
  int openCount = -1;
};
std::optional<SaveLine> SaveLoaded(const json& state) {
  static const std::regex line(R"(\[Save\] Loaded -- .*class joined: ([^,]+), openCount: (\d+))");
  if (!state.is_object() || !state["log"].is_array()) return std::nullopt;
  for (const auto& entry : state["log"]) {
    if (!entry.is_string()) continue;
    const std::string text = entry.get<std::string>();
    std::smatch m;
    if (std::regex_search(text, m, line)) return SaveLine{m[1].str(), std::stoi(m[2].str())};
  }
  return std::nullopt;
}

bool Logged(const json& state, const std::string& text) {
  if (!state.is_object() || !state["log"].is_array()) return false;
  for (const auto& entry : state["log"])
    if (entry.is_string() && entry.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

class WebAppTest : public ServerTest {
 protected:
  WebAppTest() : ServerTest(WithSite()) {}

  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    std::string why;
    if (SiteFolder(&why).empty()) GTEST_SKIP() << why;
    if (!Browser::Installed())
      GTEST_SKIP() << "chromium and chromium-driver are not installed (scripts/deps installs them)";
    ASSERT_TRUE(Site()) << "the site folder does not load";
  }

  static fs::path Shot(const std::string& name) { return fs::current_path() / "web-screenshots" / (name + ".png"); }

  // Makes the page 540 × 960 CSS pixels: the window is its page plus the browser's own rows.
  static void FitPage(Browser& b) {
    const json inner = b.Run("return [innerWidth, innerHeight]");
    ASSERT_TRUE(inner.is_array() && inner.size() == 2) << inner.dump();
    const int w = inner[0].get<int>(), h = inner[1].get<int>();
    b.Size(static_cast<int>(kFrameW) * 2 - w, static_cast<int>(kFrameH) * 2 - h);
  }

  // A tap at a position of the app's frame, through the canvas's place (letterboxed).
  static void TapApp(Browser& b, double x, double y) {
    const json r = b.Run(
        "var c = document.querySelector('canvas'); if (!c) return null;"
        "var r = c.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];");
    ASSERT_TRUE(r.is_array() && r.size() == 4) << "the page has no canvas: " << r.dump();
    const double left = r[0].get<double>(), top = r[1].get<double>(), w = r[2].get<double>(), h = r[3].get<double>();
    const double scale = std::min(w / kFrameW, h / kFrameH);
    b.Tap(left + (w - kFrameW * scale) / 2 + x * scale, top + (h - kFrameH * scale) / 2 + y * scale);
  }

  static void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

  static bool ScreenIs(Browser& b, const std::string& screen, double seconds) {
    return Browser::WaitFor([&] {
      const json s = b.QorState();
      return s.is_object() && s.value("ready", false) && s.value("screen", std::string()) == screen;
    }, seconds);
  }

  static std::string Screen(Browser& b) {
    const json s = b.QorState();
    return s.is_object() ? s.value("screen", std::string("?")) : std::string("(no qorState)");
  }

  std::optional<server::LeaderRow> IdaOnTheBoard() {
    for (const auto& row : server.store().Leaderboard(classId, nullptr))
      if (row.username == "Ida") return row;
    return std::nullopt;
  }
};

}  // namespace

TEST_F(WebAppTest, APupilPlaysAChapterInThePageAndTheResultReachesTheClassAndAReloadKeepsIt) {
  Browser b(kFrameW, kFrameH);
  ASSERT_TRUE(b.ok()) << "chromedriver gave no session";
  FitPage(b);
  const std::string page = server.BaseUrl() + "/?pupil=walk&kmh=5&fast=" + std::to_string(kFastFrames);
  b.Go(page);
  ASSERT_TRUE(ScreenIs(b, "MainMenu", 60)) << "the main menu did not come: " << b.QorState().dump();
  const json started = b.QorState();
  std::cout << "[ web app ] first frame of the main menu " << started.value("firstFrameMs", 0.0) << " ms after the page's load\n";
  RecordProperty("firstFrameMs", std::to_string(started.value("firstFrameMs", 0.0)));
  const auto firstStart = SaveLoaded(started);
  ASSERT_TRUE(firstStart) << "no [Save] Loaded line: " << started.dump();

  // The start tutorial's OK, then the main menu.
  TapApp(b, 270, 600);
  Pause(1);
  EXPECT_GT(b.Screenshot(Shot("main-menu")), 10000u);

  // The options tile: the class code and the name, each with Return.
  TapApp(b, 64, 66);
  ASSERT_TRUE(ScreenIs(b, "Options", 10)) << Screen(b);
  Pause(1);
  TapApp(b, 270, 500);
  Pause(0.5);
  b.Keys("MP4R\uE007");
  b.Keys("Ida\uE007");
  EXPECT_TRUE(Browser::WaitFor([&] { return Logged(b.QorState(), "[QOR] Joined 7.a at Kløverdalskolen as Ida"); }, 20))
      << b.QorState().dump();
  TapApp(b, 64, 66);
  ASSERT_TRUE(ScreenIs(b, "MainMenu", 10)) << Screen(b);
  Pause(1.5);

  // The story card, chapter select's tutorial, Play and the play tutorial's OK.
  TapApp(b, 270, 485);
  ASSERT_TRUE(ScreenIs(b, "ChapterSelect", 10)) << Screen(b);
  Pause(1.5);
  TapApp(b, 270, 600);
  Pause(1);
  TapApp(b, 270, 810);
  Pause(0.5);
  TapApp(b, 377, 600);
  ASSERT_TRUE(ScreenIs(b, "Playmode", 10)) << Screen(b);
  EXPECT_GT(b.Screenshot(Shot("playmode")), 10000u);
  const json playing = b.QorState();
  std::cout << "[ web app ] a frame in playmode " << playing.value("frameMs", 0.0) << " ms\n";
  RecordProperty("frameMs", std::to_string(playing.value("frameMs", 0.0)));
  EXPECT_TRUE(Logged(playing, "[QOR] Run started")) << playing.dump();

  // The chapter plays to its end; "Ja" on the chapter-finished prompt (where nothing else of
  // playmode sits) opens the boost quiz.
  EXPECT_TRUE(Browser::WaitFor([&] {
    if (Screen(b) == "StoryChoice") return true;
    TapApp(b, 377, 600);
    Pause(1.5);
    return false;
  }, 300)) << "the chapter did not end: " << b.QorState().dump();

  // Start, then card A and continue for each of the ten questions, then the summary's send.
  Pause(1.5);
  TapApp(b, 270, 317);
  Pause(1.5);
  for (int question = 0; question < 10; ++question) {
    TapApp(b, 270, 317);
    Pause(1);
    TapApp(b, 270, 542);
    Pause(1);
  }
  Pause(1);
  TapApp(b, 270, 317);
  EXPECT_TRUE(Browser::WaitFor([&] { return IdaOnTheBoard().has_value(); }, 30))
      << "the result did not reach the class: " << b.QorState().dump();
  Pause(2);
  TapApp(b, 270, 317);  // the server's answer's OK
  EXPECT_TRUE(ScreenIs(b, "ChapterSelect", 15)) << Screen(b);

  const auto row = IdaOnTheBoard();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->runs, 1) << "one final run of the chapter";
  EXPECT_GT(row->points, 0);
  EXPECT_GT(row->distanceM, 100) << "the virtual pupil walked the chapter";

  // A reload starts the app again from what the page saved.
  b.Reload();
  ASSERT_TRUE(ScreenIs(b, "MainMenu", 60)) << "no main menu after the reload: " << b.QorState().dump();
  const auto again = SaveLoaded(b.QorState());
  ASSERT_TRUE(again) << b.QorState().dump();
  EXPECT_GT(again->openCount, firstStart->openCount) << "the count of starts was kept";
  EXPECT_NE(again->classJoined, firstStart->classJoined) << "the membership was kept";
  Pause(2);
  ASSERT_TRUE(IdaOnTheBoard());
  EXPECT_EQ(IdaOnTheBoard()->runs, 1) << "the sent result is not sent again";
}
