#include "ChapterRun.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "ChapterObserver.h"
#include "PromptPupil.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SdlAudioSink.h"
#include "platform/audio/WavFileAudioSink.h"
#include "platform/net/HttpService.h"
#include "platform/sensors/VirtualPhone.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/OptionsMenuController.h"
#include "system/GUI/PromptSystem.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/TimerSystem/TimerSystem.h"

namespace qor::sim {

using namespace platform;

namespace {

constexpr double kDefaultLimitS = 4 * 3600;
constexpr float kFrameS = 1.0f / SimHost::kFps;
constexpr double kMaxTailS = 30;
// The chapter's end: at most this long in simulated and in real seconds (the server's answers
// come in real time).
constexpr double kMaxFlowS = 1800;
constexpr double kMaxFlowWallS = 60;
// After the close, time for the offer of what waits (1.5 s after leaving) to come up.
constexpr double kSettleS = 3;
// After the focus is back, time for the offer on return (1 s) to come up.
constexpr double kAfterFocusS = 2;

bool AnySoundPlaying(World& w) {
  for (const auto* source : AudioDevice::For(w).sources())
    if (source->isPlaying()) return true;
  return false;
}

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

void PrintStamped(double time, const std::string& text) { std::printf("  [%8.2f] %s\n", time, text.c_str()); }

// The WAV sink for --wav, or nullptr with a message on stderr when the render cannot be kept:
// longer than one file holds (the chapter's time limit and the tail after its end), or a file
// that cannot be written where it was asked for.
std::unique_ptr<WavFileAudioSink> OpenWav(const ChapterOptions& o) {
  const double longest = (o.maxSeconds > 0 ? o.maxSeconds : kDefaultLimitS) + kMaxTailS;
  if (longest > WavFileAudioSink::MaxSeconds()) {
    std::fprintf(stderr, "qor-sim: --seconds: must be at most %.0f with --wav (what one WAV file holds)\n",
                 std::floor(WavFileAudioSink::MaxSeconds() - kMaxTailS));
    return nullptr;
  }
  std::string error;
  auto sink = WavFileAudioSink::Open(o.wav, 48000, &error);
  if (!sink) std::fprintf(stderr, "qor-sim: %s\n", error.c_str());
  return sink;
}

bool InstallSink(World& w, const ChapterOptions& o) {
  auto& device = AudioDevice::For(w);
  if (o.realtime) {
    std::string error;
    auto sink = SdlAudioSink::Open(48000, &error);
    if (!sink) {
      std::fprintf(stderr, "qor-sim: no sound device: %s\n", error.c_str());
      return false;
    }
    device.SetSink(std::move(sink));
  } else if (!o.wav.empty()) {
    auto sink = OpenWav(o);
    if (!sink) return false;
    device.SetSink(std::move(sink));
  }
  return true;
}

// Closes the sink (a WAV file is written here); false, with a message on stderr, when what
// the pupil heard could not be kept.
bool CloseSink(World& w) {
  auto& device = AudioDevice::For(w);
  std::string error;
  const bool closed = device.sink().Close(&error);
  if (!closed) std::fprintf(stderr, "qor-sim: %s\n", error.c_str());
  device.SetSink(nullptr);
  return closed;
}

// The pupil on the options screen presses the level's button, as there: the level is stored.
void ChooseDifficulty(World& w, int level) {
  auto& options = w.scene().CreateObject("OptionsMenu").AddComponent<OptionsMenuController>();
  options.LevelIsPressed(level);
  w.RunUntil([&] { return !options.Moving(); }, 2, SimHost::kFps);
  w.log().Info(Format("[QOR] The pupil chose the difficulty {0} on the options screen.", SaveGameManager::GetSavedDifficulty()));
  w.scene().Destroy(&options.gameObject());
}

// The back button's press in playmode: the play icon, the pause, the prompt.
void PressBack(World& w) {
  w.log().Info("Back from Playmode");
  GUIManager::SetChapterIsPlaying(false);
  GUIManager::UpdatePlayButtonAnimators();
  EventSystem::PauseGameplay(true);
  PromptSystem::DisplayPrompt(PromptIdentifier::BACK_FROM_PLAY);
}

void PrintDialogs(const std::vector<DialogEntry>& dialogs) {
  if (dialogs.empty()) return;
  Print("Dialogs and cards (the pupil's answer after the arrow):");
  const std::string under(13, ' ');  // below the time stamp
  for (const auto& d : dialogs) {
    std::string text;
    for (char c : d.text) text += c == '\n' ? "\n" + under : std::string(1, c);
    PrintStamped(d.time, d.kind + ": " + text + "\n" + under + "-> " + d.answer);
  }
}

}  // namespace

FocusSwitch::FocusSwitch(const FocusLoss& loss, double chapterStart) : loss_(loss), start_(chapterStart) {}

void FocusSwitch::Tick(World& w) {
  if (loss_.at < 0) return;
  const double t = w.clock().time - start_;
  if (!out_ && !done_ && t >= loss_.at) {
    out_ = true;
    outAt_ = t;
    w.SetFocus(false);
  } else if (out_ && t >= loss_.at + loss_.seconds) {
    out_ = false;
    done_ = true;
    backAt_ = t;
    w.SetFocus(true);
  }
}

std::string FocusSwitch::Summary() const {
  if (outAt_ < 0) return {};
  if (backAt_ < 0) return Format("Focus: out at {0:F1} s, not back.", outAt_);
  return Format("Focus: out at {0:F1} s, back at {1:F1} s.", outAt_, backAt_);
}

bool FocusSwitch::Over(World& w) const {
  return loss_.at < 0 || (done_ && w.clock().time - start_ >= loss_.at + loss_.seconds + kAfterFocusS);
}

int RunChapter(SimHost& host, const PhoneOptions& phoneOptions, const ChapterOptions& o) {
  auto& w = host.world();
  if (!InstallSink(w, o)) return 1;
  if (!InstallVirtualPupil(host, phoneOptions)) return 1;
  // The dialogs and the cards the pupil answers, in the order they came.
  std::vector<DialogEntry> dialogs;
  auto& prompts = PromptPupil::Install(w);
  prompts.log = &dialogs;
  if (!host.RunStartup()) return 1;
  auto& quiz = QuizPupil::Install(w, o.quiz.correct);
  quiz.cards = &dialogs;
  ClassReport classReport;
  SetUpClass(host, o.classOptions, classReport);
  RunWatch runWatch(classReport);
  if (o.difficulty >= 0) ChooseDifficulty(w, o.difficulty);

  // The chapter-select screen: focus the pupil's story and chapter.
  const auto& stories = ContentLoaderSystem::StoryList();
  if (o.story < 1 || o.story > static_cast<int>(stories.size())) {
    std::fprintf(stderr, "qor-sim: no story %d (the catalogue has %zu)\n", o.story, stories.size());
    return 1;
  }
  ContentLoaderSystem::LoadChapterAssets(o.story);
  const auto& chapters = ContentLoaderSystem::ChapterList();
  if (o.chapter < 1 || o.chapter > static_cast<int>(chapters.size())) {
    std::fprintf(stderr, "qor-sim: story %d has no chapter %d (it has %zu)\n", o.story, o.chapter, chapters.size());
    return 1;
  }
  const std::string storyName = stories[static_cast<std::size_t>(o.story - 1)].storyName;
  const std::string chapterTitle = chapters[static_cast<std::size_t>(o.chapter - 1)].chapterTitle;
  auto* gui = GUIManager::Instance();
  gui->storyInFocusID = o.story - 1;
  gui->chapterInFocusID = o.chapter - 1;
  // A dialog is modal: the pupil answers what the start showed (a tutorial) before the play button.
  w.RunUntil([&] { return !prompts.Open(); }, 10 * PromptPupil::ReadSeconds, SimHost::kFps);

  auto& observer = w.scene().CreateObject("ChapterObserver").AddComponent<ChapterObserver>();
  if (auto* phone = VirtualPhone::Find(w)) observer.walker = &phone->walker();
  auto& challenges = observer.gameObject().AddComponent<ChallengePupil>();
  challenges.walker = observer.walker;
  challenges.options = o.reaction;
  auto& choices = observer.gameObject().AddComponent<ChoicePupil>();
  choices.options = o.choice;
  SystemManager::SetUseDebugSpeed(host.options().debugSpeed);
  TimerSystem::Instantiate();

  bool finished = false;
  auto chapterEnded = StoryEvents::ChapterEnded().Subscribe([&](const void*, const ChapterEndedEventArgs&) {
    finished = true;
  });

  // The play button's start action, done here by hand.
  // (qor-sim shows no screens: the transition only changes the screen state.)
  GUIManager::TransitionChapterSelectToPlaymode();
  const double start = w.clock().time;
  EventSystem::StartGameplay();
  TimerSystem::Play();

  const double limit = o.maxSeconds > 0 ? o.maxSeconds : kDefaultLimitS;
  const double leaveAt = o.leaveAt > 0 ? std::min(o.leaveAt, limit) : limit;
  const auto wallStart = std::chrono::steady_clock::now();
  FocusSwitch focus(o.focusLoss, start);
  bool playing = true;  // the chapter plays: its frames go as fast as they can
  auto frame = [&] {
    focus.Tick(w);
    w.Frame(kFrameS);
    if (o.realtime)
      std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(w.clock().time - start));
    else if (!playing && HttpService::For(w).InFlight() > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(100));  // the server answers in real time
  };
  while (!finished && w.clock().time - start < leaveAt) frame();
  playing = false;
  const double simulated = w.clock().time - start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const int leftAt = EventSystem::Instance()->cueID;
  const float played = TimerSystem::GetTime();
  // What the pupil hears goes on after the chapter ends (the finished sound): a render or a
  // real-time run ends when the last sound has.
  if (finished && (o.realtime || !o.wav.empty()))
    for (double tail = 0; AnySoundPlaying(w) && tail < kMaxTailS; tail += kFrameS) frame();
  const bool rendered = CloseSink(w);  // a WAV file is written as it closes

  // Leaving early: the back button in playmode, pressed by hand as the play button was.
  if (!finished) PressBack(w);
  // The chapter-finished prompt or the back prompt, and the cards that follow, until the
  // chapter has closed and the screens are back at chapter select.
  const double flowStart = w.clock().time;
  const auto flowWallEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(kMaxFlowWallS);
  while (GUIManager::CurrentGUIState() == GUIState::Playmode && w.clock().time - flowStart < kMaxFlowS &&
         std::chrono::steady_clock::now() < flowWallEnd)
    frame();
  const bool closed = GUIManager::CurrentGUIState() != GUIState::Playmode;
  // In chapter select: the offer of what waits, a focus loss still to come and its offer on
  // return, until the pupil has answered everything.
  const double closedAt = w.clock().time;
  auto settled = [&] {
    return w.clock().time - closedAt >= kSettleS && focus.Over(w) && !prompts.Open() && !QuizRuntime::IsActive() &&
           !QorUpload::Busy() && HttpService::For(w).InFlight() == 0;
  };
  while (closed && !settled() && std::chrono::steady_clock::now() < flowWallEnd + std::chrono::duration<double>(kMaxFlowWallS))
    frame();
  WaitForSending(host, classReport);
  // A resume is promised only for progress that is on disk: a failed save leaves its
  // changes unsaved, and this flush tries them once more.
  auto* settings = w.services().Find<Settings>();
  const bool kept = settings && settings->Save();

  Print("");
  Print(Format("== {0}, chapter {1}: {2} ==", storyName, o.chapter, chapterTitle));
  Print("What the pupil heard:");
  for (const auto& l : observer.heard()) PrintStamped(l.time, l.text);
  if (!challenges.entries().empty()) {
    Print(Format("Challenges (the pupil answers with \"{0}\"):", std::string(ChallengeReactionName(o.reaction.reaction))));
    for (const auto& line : challenges.Summary()) Print(line);
  }
  if (!choices.entries().empty()) {
    Print(o.choice.answer ? Format("Story choices (the pupil presses {0}):", std::string(StoryChoiceIndicatorName(*o.choice.answer)))
                          : std::string("Story choices (the pupil lets the time run out):"));
    for (const auto& line : choices.Summary()) Print(line);
  }
  if (finished)
    for (const auto& line : quiz.Summary(o.chapter, o.quiz, ClassSession::IsJoined())) Print(line);
  if (observer.pauses().empty()) {
    Print("Pauses: none");
  } else {
    Print("Pauses:");
    for (const auto& l : observer.pauses()) PrintStamped(l.time, l.text);
  }
  if (const std::string f = focus.Summary(); !f.empty()) Print(f);
  PrintDialogs(dialogs);
  if (finished)
    Print(Format("The chapter reached its end after {0:F1} s ({1} parts, {2} {3}, {4} automatic {5}).", simulated,
                 observer.partsHeard(), observer.branches(), observer.branches() == 1 ? "branch" : "branches",
                 observer.autoPauses(), observer.autoPauses() == 1 ? "pause" : "pauses"));
  else if (kept)
    Print(Format("The pupil left the chapter at P{0} after {1:F1} s; the next start resumes there.", leftAt,
                 simulated));
  else
    Print(Format("The pupil left the chapter at P{0} after {1:F1} s.", leftAt, simulated));
  if (!closed) Print("The chapter did not close: the dialogue at its end stalled.");
  if (!kept) Print("The progress could not be kept: the stored settings cannot be written.");
  Print(Format("Played {0:F1} s with the story running, {1:F1} s paused.", played, observer.pausedSeconds()));
  PrintClassSummary(classReport);
  Print(Format("Timing: simulated {0:F0} s in {1:F3} s wall time ({2:F0} simulated s per wall s)", simulated, wall,
               wall > 0 ? simulated / wall : 0.0));
  return kept && rendered && closed && (finished || o.maxSeconds > 0 || o.leaveAt > 0) ? 0 : 1;
}

}  // namespace qor::sim
