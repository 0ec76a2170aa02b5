// qor-sim: the headless simulator. A virtual pupil walks through the app faster than real
// time; the log is printed with simulated time stamps.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "ChapterRun.h"
#include "ListContent.h"
#include "PhoneChoice.h"
#include "QuizPupil.h"
#include "Replay.h"
#include "SimHost.h"
#include "TrackingRun.h"

namespace {

// The longest run qor-sim simulates: a week of simulated time.
constexpr double kMaxSimulatedSeconds = 7 * 24 * 3600;
// As a maximum it means no upper bound: RangeText then names only the lower one, while Number
// still refuses an infinite input through isfinite.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

std::string Shown(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The allowed values in words: "a number from 0 to 40", "more than 0", "0 or more".
std::string RangeText(double min, double max, bool above) {
  if (max == kNoLimit) return above ? "more than " + Shown(min) : Shown(min) + " or more";
  if (above) return "more than " + Shown(min) + " and at most " + Shown(max);
  return "a number from " + Shown(min) + " to " + Shown(max);
}

// The check of a number option: a finite number within the bounds (`above`: more than `min`,
// not equal to it). A refused value gets one plain sentence, which CLI11 prints after the
// option's name ("--speed: must be a number from 0 to 40"); --help shows it without "must be".
CLI::Validator Number(double min, double max, bool above = false) {
  const std::string rule = RangeText(min, max, above);
  // A CLI11 check returns an empty string to accept and the refusal text otherwise. It could
  // rewrite its argument, but this one leaves it as typed.
  auto check = [=](std::string& text) -> std::string {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "5x" leaves `end` on the x and is
    // refused. Empty text needs its own test because `end` is then already on the terminator.
    // isfinite turns away "inf", "nan" and overflows such as "1e999".
    const bool number = !text.empty() && *end == '\0' && std::isfinite(v);
    return number && (above ? v > min : v >= min) && v <= max ? std::string() : "must be " + rule;
  };
  return CLI::Validator(check, rule);
}

// The check of a whole-number option of type T, `min` or more.
template <class T>
CLI::Validator Whole(T min) {
  const std::string rule = "a whole number, " + std::to_string(min) + " or more";
  auto check = [=](std::string& text) -> std::string {
    T v{};
    // from_chars skips no leading spaces and takes no plus sign. For an unsigned T it takes no
    // minus either, so "-1" as a seed is refused rather than wrapping round to a huge number.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number too large for T is still written correctly, so it gets its own sentence with the
    // type's largest value, 2147483647 for int.
    if (ec == std::errc::result_out_of_range)
      return "must be at most " + std::to_string(std::numeric_limits<T>::max());
    // `end` must have reached the end of the text, or "3x" would pass as 3.
    return ec == std::errc() && end == text.data() + text.size() && v >= min ? std::string() : "must be " + rule;
  };
  return CLI::Validator(check, rule);
}

// The check of a server address: http:// or https:// and a host ("must be ..." on refusal).
CLI::Validator ServerAddress() {
  const std::string rule = "an http:// or https:// address with a host, e.g. http://127.0.0.1:8080";
  auto check = [=](std::string& text) -> std::string {
    for (const char* scheme : {"http://", "https://"}) {
      const std::string_view s(scheme);
      if (text.rfind(s, 0) != 0) continue;
      const std::string rest = text.substr(s.size());
      const bool host = !rest.empty() && rest.front() != '/' && rest.front() != ':' &&
                        rest.find_first_of(" \t\r\n") == std::string::npos;
      return host ? std::string() : "must be " + rule;
    }
    return "must be " + rule;
  };
  return CLI::Validator(check, "URL");
}

// The check of --focus-loss: "AT:FOR", seconds into the chapter (0 or more) and seconds out of
// focus (more than 0), both at most a week.
CLI::Validator FocusLossSpan() {
  const std::string rule = "AT:FOR, two numbers of seconds (AT 0 or more, FOR more than 0), e.g. 120:30";
  auto check = [=](std::string& text) -> std::string {
    // Split at the first colon: in "1:2:3" the second part is "2:3", where strtod stops at the
    // colon, so the text is refused.
    const auto colon = text.find(':');
    if (colon == std::string::npos) return "must be " + rule;
    auto number = [](const std::string& part, double& v) {
      char* end = nullptr;
      v = std::strtod(part.c_str(), &end);
      return !part.empty() && *end == '\0' && std::isfinite(v);
    };
    double at = 0, span = 0;
    const bool ok = number(text.substr(0, colon), at) && number(text.substr(colon + 1), span) && at >= 0 &&
                    span > 0 && at <= kMaxSimulatedSeconds && span <= kMaxSimulatedSeconds;
    return ok ? std::string() : "must be " + rule;
  };
  return CLI::Validator(check, "AT:FOR");
}

}  // namespace

// Binds options to variables, parses, derives the settings that depend on several options, builds
// the host and then runs one mode. The exit code is that mode's result, or 1 when the setup before
// it fails.
int main(int argc, char** argv) {
  using namespace qor::sim;
  CLI::App app{"qor-sim: the headless Qorvana simulator"};
  SimOptions o;
  app.add_flag("--debug-speed", o.debugSpeed, "Use the simulated detector (autopilot) instead of the phone sensors");
  app.add_option("--speed", o.speedKmh,
                 "Autopilot speed in km/h (with --debug-speed). In a chapter run the simulated detector follows "
                 "the virtual pupil, so --speed sets the pupil's pace there, like --walk")
      ->check(Number(0, 40));
  app.add_option("--seconds", o.seconds, "Simulated seconds of tracking (at most a week)")
      ->check(Number(0, kMaxSimulatedSeconds, /*above=*/true));
  app.add_option("--data", o.dataDir, "The app's data folder (default: per-user data folder)");
  app.add_option("--content", o.contentDir, "The content root (default: installed beside qor-sim, else the built one)");
  app.add_option("--content-audio", o.contentAudioDir, "The generated content audio (default: installed beside qor-sim, else the built one)");
  app.add_option("--seed", o.seed, "Seed of the random source")->check(Whole<std::uint64_t>(0));
  app.add_flag("--quiet", o.quiet, "Print summaries only, no log lines");
  bool listContent = false;
  app.add_flag("--list-content", listContent, "Print the story catalogue, chapters and media as the app loads them");
  std::string replay;
  app.add_option("--replay", replay, "Play a recorded walk (CSV) into the phone instead of the virtual pupil")
      ->check(CLI::ExistingFile);
  PhoneOptions phone;
  phone.sensorThread = false;
  app.add_option("--walk", phone.walkKmh, "Pace of the virtual pupil in km/h")->check(Number(0, 40));
  app.add_option("--pupil", phone.pupilScript, "Script of the virtual pupil (walk/stand/ramp lines)")
      ->check(CLI::ExistingFile);
  app.add_flag("--no-step-sensors", phone.noStepSensors, "The phone has no step counter or step detector");
  app.add_flag("--refuse-permission", phone.refusePermission, "The pupil refuses the activity-recognition permission");
  ChapterOptions chapter;
  app.add_option("--story", chapter.story, "Play a chapter of this story (1-based)")->check(Whole<int>(1));
  app.add_option("--chapter", chapter.chapter, "The chapter to play (1-based)")->check(Whole<int>(1));
  app.add_flag("--realtime", chapter.realtime, "Play the chapter at real speed through the sound device");
  app.add_option("--wav", chapter.wav, "Write what the pupil hears to this WAV file");
  std::string react = "ignore";
  app.add_option("--react", react, "How the virtual pupil answers a speed challenge: obey, ignore or overdo")
      ->check(CLI::IsMember({"obey", "ignore", "overdo"}));
  app.add_option("--react-share", chapter.reaction.share, "Share by which an obeying pupil changes pace")
      ->check(Number(0, 1));
  app.add_option("--react-after", chapter.reaction.afterSeconds, "Seconds after a challenge starts before the pupil reacts")
      ->check(Number(0, kNoLimit));
  // A reference, so that --server, --join, --name and --offline write straight into the options
  // RunChapter receives; a copy would lose them.
  auto& cls = chapter.classOptions;
  app.add_option("--server", cls.server,
                 "The class competition server's address, e.g. http://127.0.0.1:8080 (the app adds /api/v1). "
                 "Without it the development stub answers, and the results reach no class")
      ->check(ServerAddress());
  auto* join = app.add_option("--join", cls.joinCode, "Join the class with this code before the chapter");
  app.add_option("--name", cls.name, "The name to run under in the class (with --join)")->needs(join);
  app.add_flag("--offline", cls.offline, "Every request fails as without a network; the results wait in the queue");
  // The phone qor-sim stands in for, and its detector (--platform, --detector).
  AddPhoneChoiceOptions(app, o);
  // The boost quiz.
  std::vector<int> listQuiz;
  // expected(2) leaves the vector either empty or two numbers long, which the later listQuiz[0]
  // and listQuiz[1] rely on.
  app.add_option("--list-quiz", listQuiz, "Print the quiz the catalogue would draw after chapter C of story S (1-based)")
      ->type_name("S C")
      ->expected(2)
      ->check(CLI::Range(1, 1000));
  app.add_option("--quiz-correct", chapter.quiz.correct, "Quiz answers a pupil in a class gets right at the chapter end (0-10)")
      ->check(CLI::Range(0, 10));
  // The chapter's end and leaving it, as the pupil does in the app.
  app.add_option("--leave-at", chapter.leaveAt,
                 "Seconds into the chapter when the pupil presses back and confirms leaving: the run is queued "
                 "without the completion bonus")
      ->check(Number(0, kMaxSimulatedSeconds, /*above=*/true));
  app.add_option("--difficulty", chapter.difficulty,
                 "The difficulty the pupil picks on the options screen before the chapter: 0 Nem, 1 Mellem, 2 Svær "
                 "(stored, so later runs keep it)")
      ->check(CLI::Range(0, 2));
  std::string focusLoss;
  app.add_option("--focus-loss", focusLoss,
                 "The app loses focus AT seconds into the chapter for FOR seconds, as on the lock screen (the "
                 "chapter pauses; waiting results are offered on return)")
      ->check(FocusLossSpan());
  // The story choices.
  std::string choose;
  app.add_option("--choose", choose,
                 "The answer card the virtual pupil presses at a story choice: A, B, C or D (default: let the "
                 "countdown run out, which takes A)")
      ->check(CLI::IsMember({"A", "B", "C", "D", "a", "b", "c", "d"}));
  // The bound variables hold only their defaults until here. The macro returns from main on a
  // parse error and for --help, so what follows sees checked values.
  CLI11_PARSE(app, argc, argv);
  if (!focusLoss.empty()) {
    // FocusLossSpan has already accepted the text, so the colon is there and both halves convert
    // whole: "120:30" gives `at` 120 and `seconds` 30.
    const auto colon = focusLoss.find(':');
    chapter.focusLoss.at = std::strtod(focusLoss.substr(0, colon).c_str(), nullptr);
    chapter.focusLoss.seconds = std::strtod(focusLoss.substr(colon + 1).c_str(), nullptr);
  }
  chapter.choice.answer = ParseChoiceLetter(choose);
  ParseChallengeReaction(react, chapter.reaction.reaction);
  // 0 is a valid number of right answers, so only the option's count tells "none right" from "not
  // given".
  chapter.quiz.given = app.count("--quiz-correct") > 0;
  // Set before the host is built, because SimHost's constructor decides from `quiet` whether to
  // print the log; later it would have no effect.
  if (!listQuiz.empty()) o.quiet = true;

  if (listContent) o.quiet = true;
  // Either --story or --chapter is enough, while --list-content and --replay take precedence.
  // Their check demands 1 or more, so 0 means not given.
  const bool chapterRun = !listContent && replay.empty() && (chapter.story > 0 || chapter.chapter > 0);
  // Counting the option, not comparing its value, makes an explicit --speed 8 count although 8 is
  // the default.
  if (chapterRun && app.count("--speed") > 0) {
    // One pace for the pupil and the simulated detector.
    if (!phone.pupilScript.empty() || (app.count("--walk") > 0 && static_cast<float>(phone.walkKmh) != o.speedKmh)) {
      std::fprintf(stderr, "qor-sim: --speed sets the pupil's pace in a chapter run; give it or --walk/--pupil, not both\n");
      return 1;
    }
    phone.walkKmh = o.speedKmh;
  }

  SimHost host(o);
  // Must come before any use of the world: when no content was found the constructor returns
  // without making one, and world() would dereference null.
  if (!host.error().empty()) {
    std::fprintf(stderr, "qor-sim: %s\n", host.error().c_str());
    return 1;
  }
  // From here the first match wins: list content, list quiz, replay, chapter, then plain tracking.
  if (listContent) return ListContent(host);
  if (!listQuiz.empty()) return ListQuiz(host, listQuiz[0], listQuiz[1]);
  if (!replay.empty()) return RunReplay(host, replay, !phone.noStepSensors);
  if (chapterRun) {
    // `--chapter 3` alone plays chapter 3 of story 1, and `--story 2` alone plays chapter 1 of
    // story 2.
    if (chapter.story == 0) chapter.story = 1;
    if (chapter.chapter == 0) chapter.chapter = 1;
    // `seconds` defaults to 120 for tracking; passing it on unasked would hand a chapter a
    // two-minute maximum.
    chapter.maxSeconds = app.count("--seconds") > 0 ? o.seconds : 0;  // default: to the chapter's end
    return RunChapter(host, phone, chapter);
  }
  if (!o.debugSpeed && !InstallVirtualPupil(host, phone)) return 1;
  const int rc = RunTracking(host);
  ReportVirtualPupil(host);
  return rc;
}
