#include "ChapterRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "ChapterObserver.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SdlAudioSink.h"
#include "platform/audio/WavFileAudioSink.h"
#include "platform/sensors/VirtualPhone.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/TimerSystem/TimerSystem.h"

namespace qor::sim {

using namespace platform;

namespace {

constexpr double kDefaultLimitS = 4 * 3600;
constexpr float kFrameS = 1.0f / SimHost::kFps;
constexpr double kMaxTailS = 30;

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

}  // namespace

int RunChapter(SimHost& host, const PhoneOptions& phoneOptions, const ChapterOptions& o) {
  auto& w = host.world();
  if (!InstallSink(w, o)) return 1;
  if (!InstallVirtualPupil(host, phoneOptions)) return 1;
  if (!host.RunStartup()) return 1;
  ClassReport classReport;
  SetUpClass(host, o.classOptions, classReport);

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
  const auto wallStart = std::chrono::steady_clock::now();
  auto frame = [&] {
    w.Frame(kFrameS);
    if (o.realtime)
      std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(w.clock().time - start));
  };
  while (!finished && w.clock().time - start < limit) frame();
  const double simulated = w.clock().time - start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const int leftAt = EventSystem::Instance()->cueID;
  const float played = TimerSystem::GetTime();
  // What the pupil hears goes on after the chapter ends (the finished sound): a render or a
  // real-time run ends when the last sound has.
  if (finished && (o.realtime || !o.wav.empty()))
    for (double tail = 0; AnySoundPlaying(w) && tail < kMaxTailS; tail += kFrameS) frame();

  // Closing the chapter (finished prompt) or leaving it early: stop, back to chapter select.
  // PENDING: QorSessionFlow.OnChapterFinished (the CHAPTER_FINISHED prompt's handler)
  // A pupil in a class answers the boost quiz before the run record is closed.
  const std::vector<std::string> quiz =
      finished ? RunBoostQuiz(host, o.story - 1, o.chapter, o.quiz) : std::vector<std::string>{};
  if (finished) SaveGameManager::SetChapterAsFinished(o.story - 1, o.chapter - 1);
  EventSystem::StopGameplay();
  SystemManager::DeleteGameplaySystems();
  GUIManager::SetCurrentGUIState(GUIState::ChapterSelect);
  w.RunFrames(1);
  const bool rendered = CloseSink(w);  // a WAV file is written as it closes
  CloseRun(host, finished, classReport);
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
  for (const auto& line : quiz) Print(line);
  if (observer.pauses().empty()) {
    Print("Pauses: none");
  } else {
    Print("Pauses:");
    for (const auto& l : observer.pauses()) PrintStamped(l.time, l.text);
  }
  if (finished)
    Print(Format("The chapter reached its end after {0:F1} s ({1} parts, {2} {3}, {4} automatic {5}).", simulated,
                 observer.partsHeard(), observer.branches(), observer.branches() == 1 ? "branch" : "branches",
                 observer.autoPauses(), observer.autoPauses() == 1 ? "pause" : "pauses"));
  else if (kept)
    Print(Format("The pupil left the chapter at P{0} after {1:F1} s; the next start resumes there.", leftAt,
                 simulated));
  else
    Print(Format("The pupil left the chapter at P{0} after {1:F1} s.", leftAt, simulated));
  if (!kept) Print("The progress could not be kept: the stored settings cannot be written.");
  Print(Format("Played {0:F1} s with the story running, {1:F1} s paused.", played, observer.pausedSeconds()));
  PrintClassSummary(classReport);
  Print(Format("Timing: simulated {0:F0} s in {1:F3} s wall time ({2:F0} simulated s per wall s)", simulated, wall,
               wall > 0 ? simulated / wall : 0.0));
  return kept && rendered && (finished || o.maxSeconds > 0) ? 0 : 1;
}

}  // namespace qor::sim
