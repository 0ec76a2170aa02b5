// qor-sim: the headless simulator. A virtual pupil walks through the app faster than real
// time; the log is printed with simulated time stamps.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "ChapterRun.h"
#include "ListContent.h"
#include "Replay.h"
#include "SimHost.h"
#include "TrackingRun.h"

int main(int argc, char** argv) {
  using namespace qor::sim;
  CLI::App app{"qor-sim: the headless Qorvana simulator"};
  SimOptions o;
  app.add_flag("--debug-speed", o.debugSpeed, "Use the simulated detector (autopilot) instead of the phone sensors");
  app.add_option("--speed", o.speedKmh,
                 "Autopilot speed in km/h (with --debug-speed). In a chapter run the simulated detector follows "
                 "the virtual pupil, so --speed sets the pupil's pace there, like --walk")
      ->check(CLI::Range(0.0f, 40.0f));
  app.add_option("--seconds", o.seconds, "Simulated seconds of tracking")->check(CLI::PositiveNumber);
  app.add_option("--data", o.dataDir, "The app's data folder (default: per-user data folder)");
  app.add_option("--content", o.contentDir, "The content root (default: installed beside qor-sim, else the built one)");
  app.add_option("--content-audio", o.contentAudioDir, "The generated content audio (default: installed beside qor-sim, else the built one)");
  app.add_option("--seed", o.seed, "Seed of the random source");
  app.add_flag("--quiet", o.quiet, "Print summaries only, no log lines");
  bool listContent = false;
  app.add_flag("--list-content", listContent, "Print the story catalogue, chapters and media as the app loads them");
  std::string replay;
  app.add_option("--replay", replay, "Play a recorded walk (CSV) into the phone instead of the virtual pupil")
      ->check(CLI::ExistingFile);
  PhoneOptions phone;
  app.add_option("--walk", phone.walkKmh, "Pace of the virtual pupil in km/h")->check(CLI::Range(0.0, 40.0));
  app.add_option("--pupil", phone.pupilScript, "Script of the virtual pupil (walk/stand/ramp lines)")
      ->check(CLI::ExistingFile);
  app.add_flag("--no-step-sensors", phone.noStepSensors, "The phone has no step counter or step detector");
  app.add_flag("--refuse-permission", phone.refusePermission, "The pupil refuses the activity-recognition permission");
  ChapterOptions chapter;
  app.add_option("--story", chapter.story, "Play a chapter of this story (1-based)")->check(CLI::PositiveNumber);
  app.add_option("--chapter", chapter.chapter, "The chapter to play (1-based)")->check(CLI::PositiveNumber);
  app.add_flag("--realtime", chapter.realtime, "Play the chapter at real speed through the sound device");
  app.add_option("--wav", chapter.wav, "Write what the pupil hears to this WAV file");
  std::string react = "ignore";
  app.add_option("--react", react, "How the virtual pupil answers a speed challenge: obey, ignore or overdo")
      ->check(CLI::IsMember({"obey", "ignore", "overdo"}));
  app.add_option("--react-share", chapter.reaction.share, "Share by which an obeying pupil changes pace")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--react-after", chapter.reaction.afterSeconds, "Seconds after a challenge starts before the pupil reacts")
      ->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);
  ParseChallengeReaction(react, chapter.reaction.reaction);

  if (listContent) o.quiet = true;
  const bool chapterRun = !listContent && replay.empty() && (chapter.story > 0 || chapter.chapter > 0);
  if (chapterRun && app.count("--speed") > 0) {
    // One pace for the pupil and the simulated detector.
    if (!phone.pupilScript.empty() || (app.count("--walk") > 0 && static_cast<float>(phone.walkKmh) != o.speedKmh)) {
      std::fprintf(stderr, "qor-sim: --speed sets the pupil's pace in a chapter run; give it or --walk/--pupil, not both\n");
      return 1;
    }
    phone.walkKmh = o.speedKmh;
  }

  SimHost host(o);
  if (!host.error().empty()) {
    std::fprintf(stderr, "qor-sim: %s\n", host.error().c_str());
    return 1;
  }
  if (listContent) return ListContent(host);
  if (!replay.empty()) return RunReplay(host, replay);
  if (chapterRun) {
    if (chapter.story == 0) chapter.story = 1;
    if (chapter.chapter == 0) chapter.chapter = 1;
    chapter.maxSeconds = app.count("--seconds") > 0 ? o.seconds : 0;  // default: to the chapter's end
    return RunChapter(host, phone, chapter);
  }
  if (!o.debugSpeed && !InstallVirtualPupil(host, phone)) return 1;
  const int rc = RunTracking(host);
  ReportVirtualPupil(host);
  return rc;
}
