// The desktop host: its headless script (refused lines, every screen shot through its
// transitions) and a real window under a virtual X server, shot through X and closed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/ui/Sprites.h"
#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

struct BadScript {
  const char* script;
  const char* message;
};

class QorRefusedScripts : public ::testing::TestWithParam<BadScript> {};

TEST_P(QorRefusedScripts, AFaultyLineIsNamedAndNothingRuns) {
  const fs::path dir = MakeTempFolder("qor-script");
  Write(dir / "s.qor", GetParam().script);
  std::string out;
  EXPECT_EQ(RunQor("--headless --no-sound --data data --script s.qor", out, dir), 2);
  EXPECT_TRUE(Has(out, GetParam().message)) << out;
  EXPECT_FALSE(fs::exists(dir / "a.png"));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Lines, QorRefusedScripts,
                         ::testing::Values(BadScript{"shot a.png\njump 1 2\n", "line 2: unknown command 'jump'"},
                                           BadScript{"tap 10\nshot a.png\n", "line 1: tap X Y"},
                                           BadScript{"# fine\nwait -1\nshot a.png\n", "line 2: wait S (0 to 3600)"},
                                           BadScript{"drag 1 2 3 4\nshot a.png\n", "line 1: drag X1 Y1 X2 Y2 S"},
                                           BadScript{"key left\nshot a.png\n", "line 1: key up, down, space, BACKSPACE or RETURN"},
                                           BadScript{"shot a.png\ntype\n", "line 2: type TEXT"},
                                           BadScript{"shot a.png\ncall Fly\n", "line 2: no transition 'Fly'"},
                                           BadScript{"shot a.png\nshot\n", "line 2: shot takes one word"}));

TEST(QorHeadless, TheScreensScriptShotsEveryScreenThroughItsTransitions) {
  const fs::path dir = MakeTempFolder("qor-shots");
  std::string out;
  const std::string script = (fs::path(QOR_TEST_CONTENT).parent_path() / "hosts/qor/screens.qor").string();
  ASSERT_EQ(RunQor("--headless --no-sound --data data --script " + script, out, dir), 0) << out;
  const std::pair<const char*, const char*> shots[] = {
      {"main-menu.png", "MainMenu"},         {"options.png", "Options"},
      {"chapter-select.png", "ChapterSelect"}, {"timeline.png", "Timeline"},
      {"playmode.png", "Playmode"},          {"story-choice-prompt.png", "Playmode"},
      {"story-choice.png", "StoryChoice"},   {"back-in-chapter-select.png", "ChapterSelect"}};
  std::size_t at = 0;
  std::vector<std::uint8_t> previous;
  for (auto& [file, state] : shots) {
    const std::string line = std::string("qor: ") + file + " (" + state + ")";
    const auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
    platform::Bitmap b;
    ASSERT_TRUE(platform::ReadPng((dir / file).string(), b)) << file;
    EXPECT_EQ(b.width, 540);
    EXPECT_EQ(b.height, 960);
    EXPECT_NE(b.rgba, previous) << file << " shows the same as the shot before";
    previous = b.rgba;
  }
  fs::remove_all(dir);
}

// The pupil's day by touch alone: each shot's screen, focus, playing flag, difficulty and lock.
TEST(QorHeadless, TheDayScriptWalksThePupilsWayByTouch) {
  const fs::path dir = MakeTempFolder("qor-day");
  std::string out;
  const std::string script = (fs::path(QOR_TEST_CONTENT).parent_path() / "hosts/qor/day.qor").string();
  ASSERT_EQ(RunQor("--headless --no-sound --data data --script " + script, out, dir), 0) << out;
  struct Step {
    const char* file;
    const char* state;
    const char* where;
  };
  const Step steps[] = {
      {"day-01-main-menu.png", "MainMenu", "story 0 chapter 0 playing 0 difficulty 1 locked 0"},
      {"day-02-story-1943.png", "MainMenu", "story 1 chapter 0 playing 0 difficulty 1 locked 0"},
      {"day-03-chapter-select.png", "ChapterSelect", "story 0 chapter 0 playing 0 difficulty 1 locked 0"},
      {"day-04-chapter-2.png", "ChapterSelect", "story 0 chapter 1 playing 0 difficulty 1 locked 0"},
      {"day-05-playmode.png", "Playmode", "story 0 chapter 1 playing 1 difficulty 1 locked 0"},
      {"day-06-paused.png", "Playmode", "story 0 chapter 1 playing 0 difficulty 1 locked 0"},
      {"day-07-locked.png", "Playmode", "story 0 chapter 1 playing 1 difficulty 1 locked 1"},
      {"day-08-unlocked.png", "Playmode", "story 0 chapter 1 playing 1 difficulty 1 locked 0"},
      {"day-09-back-in-chapter-select.png", "ChapterSelect", "story 0 chapter 1 playing 0 difficulty 1 locked 0"},
      {"day-10-main-menu-again.png", "MainMenu", "story 0 chapter 1 playing 0 difficulty 1 locked 0"},
      {"day-11-options-hard.png", "Options", "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   class none typing 0"},
      {"day-11a-class-entering.png", "Options", "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   class none typing 1"},
      {"day-11a-class-sending.png", "Options", "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   class none typing 0"},
      {"day-11b-options-class-joined.png", "Options",
       "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   class 7.a as Ida typing 0"},
      {"day-12-timeline.png", "Timeline", "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   timeline cards 10 open -1"},
      {"day-13-timeline-event-open.png", "Timeline",
       "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   timeline cards 10 open 1"},
      {"day-14-timeline-event-closed.png", "Timeline",
       "story 0 chapter 1 playing 0 difficulty 2 locked 0\nqor:   timeline cards 10 open -1"},
      {"day-15-chapter-select-from-timeline.png", "ChapterSelect", "story 0 chapter 1 playing 0 difficulty 2 locked 0"}};
  std::size_t at = 0;
  std::vector<std::uint8_t> previous;
  for (const Step& s : steps) {
    const std::string line = std::string("qor: ") + s.file + " (" + s.state + ")\nqor:   " + s.where + "\n";
    const auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
    platform::Bitmap b;
    ASSERT_TRUE(platform::ReadPng((dir / s.file).string(), b)) << s.file;
    EXPECT_NE(b.rgba, previous) << s.file << " shows the same as the shot before";
    previous = b.rgba;
  }
  fs::remove_all(dir);
}

// A pupil in a class plays a chapter to its end against the development stub: the prompt,
// the dialogue's cards on the quiz overlay (one backdrop from the invitation to the server's
// answer), and chapter select after the release.
TEST(QorHeadless, TheFinishedChapterScriptRunsTheDialogueOnTheQuizOverlay) {
  const fs::path dir = MakeTempFolder("qor-finished");
  std::string out;
  const std::string script = (fs::path(QOR_TEST_CONTENT).parent_path() / "hosts/qor/finished.qor").string();
  ASSERT_EQ(RunQor("--headless --no-sound --data data --join mp4r --name Ida --script " + script, out, dir), 0) << out;
  EXPECT_TRUE(Has(out, "qor: Joined 7.a at Kløverdalskolen as Ida.")) << out;
  struct Step {
    const char* file;
    const char* state;
    std::vector<std::string> shown;  // what the prompt or the overlay says, in this order
  };
  const Step steps[] = {
      {"finished-01-chapter-finished.png", "Playmode", {"qor:   prompt: Kapitlet er slut\n"}},
      {"finished-02-invitation.png",
       "StoryChoice",
       {"qor:   quiz: Forbedr dine point ved at svare på 10 spørgsmål om historien. [Start]\n"}},
      {"finished-03-question.png", "StoryChoice", {"qor:   quiz 1/10: ", " | ", " | ", " | ", "]\n"}},
      {"finished-04-feedback.png", "StoryChoice", {"qor:   quiz 1/10: ", " [] (continue)\n"}},
      {"finished-05-summary.png",
       "StoryChoice",
       {"qor:   quiz: ", "udfordring", "Sværhedsgrad: Mellem", " af 10 rigtige · faktor ",
        " [Indsend til klassekonkurrencen]\n"}},
      {"finished-06-answer.png", "StoryChoice", {"qor:   quiz: ", " [OK]\n"}},
      {"finished-07-chapter-select.png", "ChapterSelect", {}}};
  std::size_t at = 0;
  std::vector<std::uint8_t> previous;
  std::vector<std::array<std::uint8_t, 4>> corners;
  for (const Step& s : steps) {
    const std::string line = std::string("qor: ") + s.file + " (" + s.state + ")\n";
    const auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    const auto next = out.find("qor: finished-", found + line.size());
    const std::string block = out.substr(found, next == std::string::npos ? std::string::npos : next - found);
    std::size_t in = 0;
    for (const std::string& text : s.shown) {
      in = block.find(text, in);
      ASSERT_NE(in, std::string::npos) << s.file << ": " << text << "\n" << block;
      in += text.size();
    }
    if (s.shown.empty()) {
      EXPECT_FALSE(Has(block, "quiz")) << block;
    }
    at = found;
    platform::Bitmap b;
    ASSERT_TRUE(platform::ReadPng((dir / s.file).string(), b)) << s.file;
    EXPECT_NE(b.rgba, previous) << s.file << " shows the same as the shot before";
    previous = b.rgba;
    // The bottom-left corner: the screen, or the overlay's backdrop.
    const std::size_t px = (static_cast<std::size_t>(b.height - 8) * static_cast<std::size_t>(b.width) + 8) * 4;
    corners.push_back({b.rgba[px], b.rgba[px + 1], b.rgba[px + 2], b.rgba[px + 3]});
  }
  EXPECT_FALSE(Has(out, "quiz 10/10: Forbedr")) << "the invitation is no question of the quiz";
  for (std::size_t i = 2; i <= 5; ++i) EXPECT_EQ(corners[i], corners[1]) << "one backdrop through the dialogue: " << i;
  EXPECT_NE(corners[0], corners[1]) << "the backdrop covers the chapter";
  EXPECT_NE(corners[6], corners[1]) << "the backdrop is gone after the release";
  fs::remove_all(dir);
}

TEST(QorHeadless, TheKeysChangeThePaceByHalfAKilometreAndSpaceStandsStill) {
  const fs::path dir = MakeTempFolder("qor-keys");
  Write(dir / "k.qor", "key up\nkey up\nkey space\nkey space\nkey down\nkey space\nkey up\n");
  std::string out;
  ASSERT_EQ(RunQor("--headless --no-sound --walk 5 --data data --script k.qor", out, dir), 0) << out;
  // up, up, stand still, walk on at the pace before, down, stand still, up from that pace.
  EXPECT_TRUE(Has(out, "qor: pace 5.5 km/t\nqor: pace 6.0 km/t\nqor: pace 0.0 km/t\nqor: pace 6.0 km/t\n"
                       "qor: pace 5.5 km/t\nqor: pace 0.0 km/t\nqor: pace 6.0 km/t\n"))
      << out;
  fs::remove_all(dir);
}

// While a text field has the focus the pace keys are quiet and the typed text goes to the
// field; a touch beside it gives the keys back to the pupil's pace.
TEST(QorHeadless, TypingInTheClassTileKeepsThePaceKeysQuiet) {
  const fs::path dir = MakeTempFolder("qor-typing");
  Write(dir / "t.qor",
        "wait 1.5\ntap 270 600\nwait 1\ntap 64 66\nwait 1.5\n"  // past the tutorial, into the options
        "tap 270 500\nwait 0.5\n"                                   // the tile's button: the code field
        "key up\ntype Q2W6 x\nkey BACKSPACE\nkey BACKSPACE\nshot typing.png\n"
        // the code as typed, without the two letters taken back, and no name: the stub's
        "key RETURN\nkey RETURN\nwait 1.5\ntap 270 40\nkey up\nshot typed.png\n");
  std::string out;
  ASSERT_EQ(RunQor("--headless --no-sound --walk 5 --data data --script t.qor", out, dir), 0) << out;
  EXPECT_TRUE(Has(out, "qor: pace 5.0 km/t\nqor: typing.png (Options)\nqor:   story 0 chapter 0 playing 0 difficulty 1 "
                       "locked 0\nqor:   class none typing 1\n"))
      << out;
  EXPECT_TRUE(Has(out, "qor: pace 5.5 km/t\nqor: typed.png (Options)\nqor:   story 0 chapter 0 playing 0 difficulty 1 "
                       "locked 0\nqor:   class 6.c as Elev typing 0\n"))
      << out;
  fs::remove_all(dir);
}

// Join, leave and rejoin on the class tile by touch and keyboard; the membership is stored,
// so the next start of the app is still in the class.
TEST(QorHeadless, TheClassTileJoinsLeavesAndRejoinsAndTheMembershipStays) {
  const fs::path dir = MakeTempFolder("qor-class");
  const std::string intoOptions = "wait 1.5\ntap 270 600\nwait 1\ntap 64 66\nwait 1.5\n";
  Write(dir / "join.qor", intoOptions +
                              "tap 270 500\nwait 0.5\ntype TX8N\nkey RETURN\ntype Bo\nkey RETURN\nwait 1.5\nshot joined.png\n"
                              // "Forlad klassen" sits higher on the joined tile
                              "tap 270 490\nwait 0.5\nshot left.png\n"
                              "tap 270 500\nwait 0.5\ntype tx8n\nkey RETURN\nkey RETURN\nwait 0.5\nshot back.png\n");
  Write(dir / "again.qor", "wait 1.5\ntap 64 66\nwait 1.5\nshot again.png\n");
  std::string out;
  ASSERT_EQ(RunQor("--headless --no-sound --data data --script join.qor", out, dir), 0) << out;
  std::size_t at = 0;
  for (const char* step : {"joined.png (Options)\nqor:   story 0 chapter 0 playing 0 difficulty 1 locked 0\nqor:   class 5.b as Bo",
                           "left.png (Options)\nqor:   story 0 chapter 0 playing 0 difficulty 1 locked 0\nqor:   class none",
                           "back.png (Options)\nqor:   story 0 chapter 0 playing 0 difficulty 1 locked 0\nqor:   class 5.b as Bo"}) {
    const auto found = out.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << out;
    at = found;
  }
  out.clear();
  ASSERT_EQ(RunQor("--headless --no-sound --data data --script again.qor", out, dir), 0) << out;
  EXPECT_TRUE(Has(out, "again.png (Options)\nqor:   story 0 chapter 0 playing 0 difficulty 1 locked 0\nqor:   class 5.b as Bo"))
      << out;
  fs::remove_all(dir);
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The X and session-bus libraries SDL loads keep some memory to the end, which a sanitized
  // build would report as leaks of the window run; the headless runs keep the leak check.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::freopen("/dev/null", "w", stdout);
  std::freopen("/dev/null", "w", stderr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

int WaitExit(pid_t pid, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -2;
}

// The window sits on the black root; a fresh installation shows the start tutorial over the
// shaded main menu: the pixels of the dialog's white card (#FFFFFF).
int PaperPixels(const platform::Bitmap& b) {
  int paper = 0;
  for (std::size_t i = 0; i + 3 < b.rgba.size(); i += 4)
    if (b.rgba[i] > 0xFB && b.rgba[i + 1] > 0xFB && b.rgba[i + 2] > 0xFB) ++paper;
  return paper;
}

TEST(QorWindow, OpensAPhoneShapedWindowThatXCanShotAndClosesCleanly) {
  if (!Installed("Xvfb") || !Installed("import")) GTEST_SKIP() << "needs Xvfb and ImageMagick (scripts/deps)";
  const fs::path dir = MakeTempFolder("qor-window");
  const std::string display = ":" + std::to_string(90 + ::getpid() % 500);
  const pid_t x = Spawn({"Xvfb", display, "-screen", "0", "720x1280x24", "-nolisten", "tcp"}, display);
  // The server is up once its socket is there (a loaded machine may take a while).
  const fs::path socket = "/tmp/.X11-unix/X" + display.substr(1);
  for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const pid_t app = Spawn({QorBinary().string(), "--no-sound", "--quit-after", "15", "--width", "540", "--data",
                           (dir / "data").string()},
                          display);
  // Shoot until the main menu and its tutorial are up (past the splash), for at most 12 s.
  const std::string shot = (dir / "x.png").string();
  int imported = -1;
  int paper = 0;
  platform::Bitmap b;
  for (int attempt = 0; attempt < 24 && paper <= 540 * 960 / 10; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    imported = std::system(("DISPLAY=" + display + " import -window root " + shot + " >/dev/null 2>&1").c_str());
    if (imported != 0 || !platform::ReadPng(shot, b)) continue;
    paper = PaperPixels(b);
  }
  EXPECT_EQ(WaitExit(app, 30), 0);
  ::kill(x, SIGTERM);
  WaitExit(x, 5);
  ASSERT_EQ(imported, 0);
  ASSERT_EQ(b.width, 720);
  EXPECT_GT(paper, 540 * 960 / 10);  // a tenth of the window at least is the dialog's card
  EXPECT_LT(paper, 540 * 960);       // and not more than the window holds
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
