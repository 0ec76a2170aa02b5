/*
 * Runs the app either in an SDL window or headless from a script, around one simulated world. Run
 * opens the window first, because SetUpWorld builds the SDL renderer on it, and then hands control
 * to the script, a replay or the plain frame loop. SetUpWorld plants a component in the world that
 * calls back into Pump on each world frame, so events, drawing and pacing happen inside the frame,
 * whoever steps it. Pump and the event handlers end a windowed run by setting quit_, which the
 * frame loop tests. Headless runs skip that work: script commands step the world themselves and
 * pictures come from the software renderer.
 */
#include "Desktop.h"

#include <SDL.h>

#include <cstdio>
#include <thread>

#include "Replay.h"
#include "SdlFace.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/SdlAudioSink.h"
#include "platform/scene/GameObject.h"
#include "platform/sensors/VirtualPhone.h"
#include "platform/services/InstalledData.h"
#include "platform/services/XdgOpenUrlOpener.h"
#include "platform/text/Format.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SdlRenderer.h"
#include "platform/ui/SoftwareRenderer.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLibrary.h"
#include "platform/ui/Controls.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorInput.h"
#include "system/Debug/DebugHud.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/LockScreen.h"
#include "system/GUI/TimelineMenuController.h"
#include "system/GUI/PromptSystem.h"
#include "system/GUI/PromptViews.h"
#include "system/Misc/StartupManager.h"

#ifndef QOR_CONTENT_SPRITES
#define QOR_CONTENT_SPRITES "content-sprites"
#endif
#ifndef QOR_INSTALLED_DATA
#define QOR_INSTALLED_DATA "../share/qorvana"
#endif
#ifndef QOR_BUILD_FOLDER
#define QOR_BUILD_FOLDER ""
#endif

namespace qor::desktop {

using namespace platform;

namespace {

// The step that the frame loop, taps and drags give the world, and also the real time that Pump
// allows a frame in a window.
constexpr double kFrameS = 1.0 / 30;

// Draws the desktop inside every frame of the world.
class DesktopPump : public Component {
 public:
  Desktop* desktop = nullptr;

 protected:
  void Update() override {
    // Once Pump says the run is over, the component removes its own object and so is not pumped
    // again; the frame loop itself stops on quit_.
    if (desktop && !desktop->Pump()) world().scene().Destroy(&gameObject());
  }
};

}  // namespace

Desktop::Desktop(sim::SimOptions simOptions, DesktopOptions options)
    : simOptions_(std::move(simOptions)), options_(std::move(options)), paceKmh_(options_.walkKmh),
      processStart_(std::chrono::steady_clock::now()) {}

// Takes things down from the user to the used: the world first, then the wrapper built on
// renderer_, then the SDL renderer, and the window that it draws into last.
Desktop::~Desktop() {
  host_.reset();
  sdl_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  // All of SDL goes with the window (its session-bus connection too).
  if (window_) SDL_Quit();
}

bool Desktop::OpenWindow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "qor: no display: %s (try --headless)\n", SDL_GetError());
    return false;
  }
  window_ = SDL_CreateWindow("Qorvana", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    std::fprintf(stderr, "qor: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 270, 480);
  SDL_StopTextInput();  // until a text field has the focus
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // The software renderer is the fallback where no accelerated one can be made; only when both
  // fail is the window given up.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::fprintf(stderr, "qor: cannot draw into the window: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

bool Desktop::SetUpWorld() {
  const InstalledData data(InstalledData::RunningExecutable(), QOR_INSTALLED_DATA, QOR_BUILD_FOLDER);
  std::string why;
  const auto content = data.Find("content", simOptions_.contentDir, QOR_DEFAULT_CONTENT, &why);
  const auto sprites = data.Find("content-sprites", "", QOR_CONTENT_SPRITES, &why);
  if (!content || !sprites) {
    std::fprintf(stderr, "qor: %s\n", why.c_str());
    return false;
  }
  // The screens path has to be in the options before the host is made, since the host receives
  // them in its constructor.
  simOptions_.screens = (*content / "Screens" / "Screens.json").string();
  host_ = std::make_unique<sim::SimHost>(simOptions_);
  if (!host_->error().empty()) {
    std::fprintf(stderr, "qor: %s\n", host_->error().c_str());
    return false;
  }
  auto& w = host_->world();
  // The choice is made before any frame runs and does not depend on classSetUp: an empty address
  // means the stub even when no class is to be joined.
  if (options_.classOptions.server.empty()) ClassSession::UseStub();
  else ClassSession::UseServer(options_.classOptions.server);
  // The research form's mail link goes to the desktop's mail program.
  w.services().Set<UrlOpener>(std::make_unique<XdgOpenUrlOpener>());
  // The world's store: the app draws its own textures (the model stage) into it too, and asks it whether a picture exists.
  sprites_ = &w.Static<SpriteStore>();
  sprites_->SetRoot(sprites->string());
  DebugHud::PutTextures(*sprites_);
  auto& view = w.Static<View>();
  // Just one back end is made. Draw uses sdl_ in a window, while Shot uses software_, which exists
  // only headless, where the script is the one caller of Shot.
  if (options_.headless) {
    view.SetWindow(options_.width, options_.height);
    software_ = std::make_unique<SoftwareRenderer>(options_.width, options_.height, view.fonts(), *sprites_);
  } else {
    sdl_ = std::make_unique<SdlRenderer>(renderer_, view.fonts(), *sprites_);
    if (options_.sound) {
      std::string error;
      // A sound device that will not open costs only the sound; setting up goes on.
      if (auto sink = SdlAudioSink::Open(48000, &error)) AudioDevice::For(w).SetSink(std::move(sink));
      else std::fprintf(stderr, "qor: no sound device (%s); running silent\n", error.c_str());
    }
  }
  // The virtual pupil is left out of a replay. It starts at walkKmh, the same pace that Key later
  // divides by.
  if (options_.replay.empty()) {
    sim::PhoneOptions phone;
    phone.walkKmh = options_.walkKmh;
    if (!sim::InstallVirtualPupil(*host_, phone)) return false;
  }
  // The status line at the bottom of the debug layer.
  if (auto* layer = FindInScene(w, "Debug_Layer")) {
    auto& o = w.scene().CreateObject("Desktop_Status", layer);
    auto& rt = o.AddComponent<RectTransform>();
    // The x anchors 0 and 1 stretch the line across its parent, and the width of -40 makes it 40
    // units narrower than the parent, 20 on each side with the centred pivot.
    rt.anchorMin = {0, 1};
    rt.anchorMax = {1, 1};
    rt.pivot = {0.5f, 1};
    rt.sizeDelta = {-40, 44};
    rt.anchoredPosition = {0, -6};
    status_ = &o.AddComponent<Text>();
    status_->fontSize = 26;
    status_->color = {0.36f, 0.38f, 0.46f, 0.9f};
    status_->align = TextAlign::Center;
  }
  // Made last, when all that Pump draws with is in place. Headless worlds get it too, but there
  // Pump returns at once.
  w.scene().CreateObject("Desktop Pump").AddComponent<DesktopPump>().desktop = this;
  return true;
}

void Desktop::Key(const std::string& key) {
  // These two edit the focused text field, so they are handled before the typing test below, which
  // drops everything else. They come from scripts; in a window the forwarder takes such keys.
  if (key == "BACKSPACE" || key == "RETURN") {
    CurrentInput().PressKey(key == "RETURN" ? EditKey::Return : EditKey::Backspace);
    return;
  }
  // The pace keys are the pupil's, not the name's being typed.
  if (QorInput::IsTyping()) return;
  // A step taken while standing still counts from the remembered pace, not from 0, and ends the
  // pause: paused at 5, "up" gives 5.5 and sets the memory back to -1, the mark for not paused.
  // The pace stays within 0 to 40.
  if (key == "up") paceKmh_ = std::min(40.0, (pausedPaceKmh_ >= 0 ? pausedPaceKmh_ : paceKmh_) + 0.5);
  if (key == "down") paceKmh_ = std::max(0.0, (pausedPaceKmh_ >= 0 ? pausedPaceKmh_ : paceKmh_) - 0.5);
  if (key == "up" || key == "down") pausedPaceKmh_ = -1;
  if (key == "space") {
    // The test is >= 0 because 0 is a valid remembered pace: after walking down to 0, space stores
    // 0 and the next space restores 0.
    if (pausedPaceKmh_ >= 0) {
      paceKmh_ = pausedPaceKmh_;
      pausedPaceKmh_ = -1;
    } else {
      pausedPaceKmh_ = paceKmh_;
      paceKmh_ = 0;
    }
  }
  if (auto* phone = VirtualPhone::Find(host_->world()))
    phone->walker().SetPaceScale(options_.walkKmh > 0 ? paceKmh_ / options_.walkKmh : 0);
}

void Desktop::UpdateStatus() {
  // Without a Debug_Layer in the scene no status line was made, and the pointer stays null.
  if (!status_) return;
  std::string pace = Format("{0:F1}", paceKmh_);
  // The status text is Danish, so the decimal point becomes a comma: 5.5 is shown as 5,5.
  for (auto& ch : pace)
    if (ch == '.') ch = ',';
  status_->text = options_.replay.empty()
                      ? "Tempo " + pace + " km/t" + (paceKmh_ == 0 ? " · står stille" : "") +
                            "   ↑/↓ ±0,5 · mellemrum: stå stille"
                      : "Afspiller en optaget gåtur";
}

void Desktop::Events() {
  SDL_Event e;
  const DrawingScale scale = ScaleOf(window_, renderer_);
  while (SDL_PollEvent(&e)) {
    // The forwarder goes first. While a text field has the focus it consumes each key press, so
    // Escape, space and the arrows reach the switch below only when nobody is typing.
    if (input_.Forward(e, scale)) continue;
    switch (e.type) {
      case SDL_QUIT: quit_ = true; break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_UP) Key("up");
        if (e.key.keysym.sym == SDLK_DOWN) Key("down");
        if (e.key.keysym.sym == SDLK_SPACE) Key("space");
        if (e.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Keep the phone's aspect: the height follows the width.
          const int w = e.window.data1, h = static_cast<int>(static_cast<float>(e.window.data1) / kPhoneAspect + 0.5f);
          // SDL_SetWindowSize raises a size event of its own. Leaving a matching height alone is
          // what ends the exchange; otherwise each correction would call for another.
          if (h != e.window.data2) SDL_SetWindowSize(window_, w, h);
        }
        break;
      default: break;
    }
  }
}

void Desktop::NoteStartup() {
  if (startupNoted_ || GUIManager::CurrentGUIState() != GUIState::MainMenu) return;
  // Set before the option is looked at, so later frames stop at the first test whether or not
  // anything is printed.
  startupNoted_ = true;
  if (!options_.printStartup) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart_).count();
  // A window shows the splash for its authored length in real time; headless frames do not wait.
  const double splashMs = options_.headless ? 0 : 2400;
  // Reaching the menu 3100 ms after construction prints 3100 and 700 in a window, and 3100 twice
  // when headless.
  std::printf("qor: main menu's first frame after %.0f ms (%.0f ms without the splash's authored length)\n", ms,
              ms - splashMs);
  std::fflush(stdout);
}

void Desktop::Draw() {
  UpdateStatus();
  if (sdl_) DrawView(host_->world().Static<View>(), *sdl_, renderer_);
  // Comes after the drawing, so that the time measured in a window includes presenting the menu's
  // frame.
  NoteStartup();
}

bool Desktop::Pump() {
  // Without a window there are no events, drawing or sleeping, and frames run as fast as the world
  // steps.
  if (!window_) return !quit_;
  Events();
  // Follows the events, so that a focus they changed switches SDL's text input in the same frame.
  textInput_.Follow();
  Draw();
  // Real time in a window: 30 frames per second.
  const auto next = lastFrame_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFrameS));
  const auto now = std::chrono::steady_clock::now();
  // The deadline counts from the end of the previous Pump, so the world's work and the drawing are
  // already paid for: 12 ms of work leaves about 21 ms of sleep. A late frame does not sleep, and
  // as the next line takes the time afresh, lost time is not caught up.
  if (next > now) std::this_thread::sleep_for(next - now);
  lastFrame_ = std::chrono::steady_clock::now();
  if (options_.quitAfterS > 0 && host_->world().clock().realtimeSinceStartup >= options_.quitAfterS) quit_ = true;
  return !quit_;
}

// Pictures the world as it stands, without stepping a frame, then prints its state for scripts to
// compare. A picture that cannot be written returns false, which ends the script with exit code 1.
bool Desktop::Shot(const std::string& path) {
  auto& view = host_->world().Static<View>();
  UpdateStatus();
  view.Build();
  software_->Render(view.drawList(), kLetterbox);
  if (!software_->SavePng(path)) {
    std::fprintf(stderr, "qor: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("qor: %s (%s)\n", path.c_str(), GUIStateName(GUIManager::CurrentGUIState()));
  // Where the pupil is, for scripts that check their way.
  const auto* lock = LockScreen::Instance();
  std::printf("qor:   story %d chapter %d playing %d difficulty %d locked %d\n", GUIManager::GetStoryIDInFocus(),
              GUIManager::GetChapterIDInFocus(), GUIManager::ChapterIsPlaying() ? 1 : 0,
              DifficultySystem::instance() ? DifficultySystem::GetDifficulty() : -1, lock && lock->IsLocked() ? 1 : 0);
  if (const auto* timeline = TimelineMenuController::Instance();
      timeline && GUIManager::CurrentGUIState() == GUIState::Timeline) {
    // The open card's index in events, or -1 when none of them is the open one.
    int open = -1;
    for (std::size_t i = 0; i < timeline->events.size(); ++i)
      if (timeline->events[i] == timeline->openEvent) open = static_cast<int>(i);
    std::printf("qor:   timeline cards %zu open %d\n", timeline->events.size(), open);
  }
  PrintDialogue();
  // The stored class membership, and the typing state.
  if (ClassSession::IsJoined())
    std::printf("qor:   class %s as %s typing %d\n", ClassSession::ClassName().c_str(), ClassSession::Username().c_str(),
                QorInput::IsTyping() ? 1 : 0);
  else
    std::printf("qor:   class none typing %d\n", QorInput::IsTyping() ? 1 : 0);
  return true;
}

void Desktop::PrintDialogue() {
  // What a prompt or the quiz overlay asks, for scripts that check the words on screen.
  auto& w = host_->world();
  // Line breaks become spaces, so that each prompt or question stays on one line of output.
  auto line = [](const std::string& text) {
    std::string out = text;
    for (char& c : out)
      if (c == '\n') c = ' ';
    return out;
  };
  if (PromptSystem::Exists()) {
    auto& prompts = PromptSystem::Instance();
    for (PromptView* v : {static_cast<PromptView*>(prompts.warningGUI), static_cast<PromptView*>(prompts.choiceGUI)}) {
      if (!v || !v->Showing()) continue;
      // The title is found by name, the view object's own name plus "_Title"; without one an empty
      // prompt is printed.
      auto* title = FindInScene(w, v->gameObject().name() + "_Title");
      auto* t = title ? title->GetComponent<Text>() : nullptr;
      std::printf("qor:   prompt: %s\n", t ? line(t->text).c_str() : "");
    }
  }
  auto* gui = GUIManager::Instance();
  // The backdrop is the sign that a quiz is up; without it there is no quiz line.
  if (!gui || !gui->quizBackdrop) return;
  auto* question = gui->storyChoiceGUIElements.empty() ? nullptr : gui->storyChoiceGUIElements.front();
  auto* q = question ? question->GetComponent<Text>() : nullptr;
  std::string answers;
  for (auto* card : gui->storyChoiceCardObjs)
    if (auto* label = card ? FindByName(*card, "AnswerCard_Text") : nullptr)
      answers += (answers.empty() ? "" : " | ") + label->GetComponent<Text>()->text;
  auto* counter = gui->quizCounter && gui->quizCounter->activeInHierarchy() ? gui->quizCounter->GetComponent<Text>() : nullptr;
  std::printf("qor:   quiz%s%s: %s [%s]%s\n", counter ? " " : "", counter ? counter->text.c_str() : "",
              q ? line(q->text).c_str() : "", answers.c_str(), gui->quizContinueButton ? " (continue)" : "");
}

void Desktop::Tap(float x, float y) {
  auto& input = CurrentInput();
  input.TouchDown({x, y});
  // One frame runs between press and release, so the world sees the finger down. None runs after
  // the release; a script uses wait for that.
  host_->world().Frame(static_cast<float>(kFrameS));
  input.TouchUp({x, y});
}

void Desktop::Drag(const ScriptCommand& c) {
  auto& input = CurrentInput();
  input.TouchDown({c.args[0], c.args[1]});
  // Rounds to whole frames: 0.5 s gives 15. At least one frame runs, so a drag of 0 s still
  // reaches its end point.
  const int frames = std::max(1, static_cast<int>(c.args[4] / kFrameS + 0.5));
  for (int i = 1; i <= frames; ++i) {
    host_->world().Frame(static_cast<float>(kFrameS));
    // Moves in equal steps: from x 100 to 400 in 3 frames the finger is at 200, 300 and 400. The
    // last step has t = 1, so the finger is at the end point before it lifts.
    const float t = static_cast<float>(i) / static_cast<float>(frames);
    input.TouchMove({c.args[0] + (c.args[2] - c.args[0]) * t, c.args[1] + (c.args[3] - c.args[1]) * t});
  }
  input.TouchUp({c.args[2], c.args[3]});
}

int Desktop::RunScript() {
  std::vector<ScriptCommand> commands;
  std::string error;
  // The script is parsed before the app starts, so a malformed one fails at once. Exit code 2
  // means a bad script or an unknown transition, 1 a failed start or picture. With no script the
  // app just starts up and returns 0.
  if (!options_.script.empty() && !LoadScript(options_.script, commands, error)) {
    std::fprintf(stderr, "qor: %s\n", error.c_str());
    return 2;
  }
  auto& w = host_->world();
  if (!host_->RunStartup(10)) return 1;
  // Draw does this in a window, but headless frames never reach it.
  NoteStartup();
  SetUpClass();
  using K = ScriptCommand::Kind;
  for (const ScriptCommand& c : commands) {
    switch (c.kind) {
      case K::Tap: Tap(c.args[0], c.args[1]); break;
      case K::Drag: Drag(c); break;
      case K::Wait: w.RunSeconds(c.args[0], 30); break;
      case K::Shot:
        if (!Shot(c.text)) return 1;
        break;
      case K::Key:
        Key(c.text);
        if (c.text == "up" || c.text == "down" || c.text == "space") std::printf("qor: pace %.1f km/t\n", paceKmh_);
        break;
      case K::Type: CurrentInput().TypeText(c.text); break;
      case K::Call:
        if (!CallTransition(c.text)) {
          std::fprintf(stderr, "qor: line %d: no transition '%s'\n", c.line, c.text.c_str());
          return 2;
        }
        break;
    }
  }
  return 0;
}

int Desktop::Run() {
  if (!options_.headless && !OpenWindow()) return 1;
  if (!SetUpWorld()) return 1;
  if (options_.headless) return RunScript();
  lastFrame_ = std::chrono::steady_clock::now();
  // The replay steps the world itself, with the pump drawing each frame, so neither the class
  // set-up nor the loop below runs.
  if (!options_.replay.empty()) return sim::RunReplay(*host_, options_.replay);
  auto& w = host_->world();
  if (options_.classSetUp) {
    // The class is joined only after start-up; these frames are already drawn through the pump.
    if (!host_->RunStartup(10)) return 1;
    SetUpClass();
  }
  while (!quit_) w.Frame(static_cast<float>(kFrameS));
  return 0;
}

void Desktop::SetUpClass() {
  if (!options_.classSetUp) return;
  sim::ClassReport report;
  sim::SetUpClass(*host_, options_.classOptions, report);
  // The outcome of joining is only printed; it does not stop the run or change its exit code.
  if (!report.join.empty()) std::printf("qor: %s\n", report.join.c_str());
}

}  // namespace qor::desktop
