// qor-web: the app in a browser page. The page's animation frames drive the one main loop:
// each runs a frame of the world for the real time since the last one (or, with fast
// frames, several of 1/30 s), hands it the page's touches, typing and motion first and
// draws the view after. The data folder lives in IndexedDB: it is read in before the world
// starts and written back at the end of each frame whose files changed, and when the page
// is hidden or left. Sound and the motion permission wait for the pupil's first tap, as
// browsers require; the screen stays on while a chapter plays.
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "PageKeyboard.h"
#include "PageOptions.h"
#include "Replay.h"
#include "SdlFace.h"
#include "SimHost.h"
#include "WebPage.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/SdlAudioSink.h"
#include "platform/sensors/DeviceMotion.h"
#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorService.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Files.h"
#include "platform/services/UrlOpener.h"
#include "platform/text/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/SdlRenderer.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/View.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/Debug/DebugHud.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"

namespace qor::web {

using namespace platform;

namespace {

constexpr float kFastFrameS = 1.0f / 30;
// A frame after the page was hidden, or a very slow one, counts as this long at most.
constexpr double kLongestFrameS = 0.1;

class PageLinkOpener : public UrlOpener {
 public:
  bool Open(const std::string& url) override { return OpenLink(url); }
};

class WebHost {
 public:
  explicit WebHost(PageOptions options) : options_(std::move(options)) {}
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // One animation frame of the page.
  void Frame();

 private:
  enum class Stage { ReadingData, Running, Failed };
  bool Start();
  bool OpenWindow();
  void InstallPhoneMotion();
  void Events();
  void FollowPage();
  void FeedMotion();
  void Typing();
  void RunWorld(double now);
  void Persist();
  void Publish();
  void Fail(const std::string& why);

  PageOptions options_;
  Stage stage_ = Stage::ReadingData;
  std::unique_ptr<sim::SimHost> host_;
  std::unique_ptr<SdlRenderer> sdl_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  desktop::InputForwarder input_;
  desktop::TextInputFollower textInput_;
  PageKeyboard keyboard_;
  bool keyboardOpen_ = false;
  Subscription logSub_;
  DeviceMotion motion_;
  Permissions* motionPermissions_ = nullptr;  // the world's, when the page's own motion feeds it
  bool soundTried_ = false;
  bool visible_ = true;
  bool awake_ = false;
  std::uint64_t persistedChanges_ = 0;  // what the world wrote as it started is copied too
  double lastFrameMs_ = 0;
  double firstDrawMs_ = 0;   // the app's first picture on the canvas (the splash)
  double firstFrameMs_ = 0;  // the main menu's first frame
  double playFrameMsSum_ = 0;
  long playFrames_ = 0;
};

WebHost::~WebHost() {
  host_.reset();
  sdl_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

void WebHost::Fail(const std::string& why) {
  stage_ = Stage::Failed;
  std::fprintf(stderr, "qor-web: %s\n", why.c_str());
  ShowFailure(why);
}

bool WebHost::OpenWindow() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Fail(std::string("ingen tegneflade (") + SDL_GetError() + ")");
    return false;
  }
  // The canvas takes the page's size from its style; SDL sizes its pixels by the screen's
  // density and follows the page when it is resized.
  window_ = SDL_CreateWindow("Qorvana", 0, 0, 540, 960, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    Fail(std::string("browseren kan ikke tegne (") + SDL_GetError() + ")");
    return false;
  }
  SDL_StopTextInput();  // until a text field has the focus
  return true;
}

// The phone's own motion: the page's motion events feed the accelerometer, and there are no
// step sensors. The app's permission questions are answered as the browser answers the
// motion permission (at once where it asks none).
void WebHost::InstallPhoneMotion() {
  auto& services = host_->world().services();
  auto& perms = services.Emplace<Permissions>();
  perms.answer = Permissions::Answer::Never;
  services.Emplace<SensorService>(&perms, false, false, SensorService::Delivery::Inline);
  motionPermissions_ = &perms;
}

bool WebHost::Start() {
  if (!OpenWindow()) return false;
  sim::SimOptions sim;
  sim.quiet = true;
  sim.dataDir = QOR_WEB_DATA;
  sim.contentDir = QOR_DEFAULT_CONTENT;
  sim.contentAudioDir = QOR_CONTENT_AUDIO;
  sim.screens = std::string(QOR_DEFAULT_CONTENT) + "/Screens/Screens.json";
  host_ = std::make_unique<sim::SimHost>(sim);
  if (!host_->error().empty()) {
    Fail("appens filer mangler (" + host_->error() + ")");
    return false;
  }
  auto& w = host_->world();
  logSub_ = w.log().Subscribe([](const void*, const LogMessage& m) {
    const char* tag = m.level == LogLevel::Warning ? "W " : m.level == LogLevel::Error ? "E " : "";
    PublishLog(Format("[{0:F2}] {1}{2}", m.gameTime, tag, m.text));
  });
  for (const auto& problem : options_.problems) PublishLog("qor-web: page parameter " + problem);
  DeviceInfo device;
  device.operatingSystem = "Web browser";
  device.deviceModel = options_.virtualPupil ? "Virtual pupil" : "Browser";
  device.platform = sim.platform;
  w.services().Emplace<DeviceInfo>(device);
  // The page is served by the class server: the pupil API is on the same origin.
  const std::string origin = PageOrigin();
  if (origin.rfind("http", 0) == 0) ClassSession::UseServer(origin);
  else ClassSession::UseStub();
  w.services().Set<UrlOpener>(std::make_unique<PageLinkOpener>());
  auto& sprites = w.Static<SpriteStore>();
  sprites.SetRoot(QOR_CONTENT_SPRITES);
  DebugHud::PutTextures(sprites);
  sdl_ = std::make_unique<SdlRenderer>(renderer_, w.Static<View>().fonts(), sprites);
  if (options_.virtualPupil) {
    IgnoreMotion();
    sim::PhoneOptions phone;
    phone.walkKmh = options_.walkKmh;
    phone.noStepSensors = true;
    phone.sensorThread = false;
    if (!sim::InstallVirtualPupil(*host_, phone)) {
      Fail("den virtuelle elev kunne ikke starte");
      return false;
    }
  } else {
    InstallPhoneMotion();
  }
  return true;
}

void WebHost::Events() {
  SDL_Event e;
  const auto scale = desktop::ScaleOf(window_, renderer_);
  while (SDL_PollEvent(&e)) input_.Forward(e, scale);
}

// What the page learnt since the last frame: the first tap (sound, the motion permission's
// answer), visibility (the app's focus, the wake lock).
void WebHost::FollowPage() {
  auto& w = host_->world();
  if (!soundTried_ && options_.sound && PageTapped()) {
    soundTried_ = true;
    std::string error;
    if (auto sink = SdlAudioSink::Open(48000, &error)) AudioDevice::For(w).SetSink(std::move(sink));
    else PublishLog("qor-web: no sound (" + error + "); running silent");
  }
  if (motionPermissions_) {
    const int motion = MotionPermission();
    motionPermissions_->answer = motion > 0    ? Permissions::Answer::Grant
                                 : motion < 0 ? Permissions::Answer::Refuse
                                              : Permissions::Answer::Never;
  }
  const bool visible = PageVisible();
  if (visible != visible_) {
    visible_ = visible;
    w.SetFocus(visible);
  }
  // The screen stays on (and the page running, in a pocket) from the chapter's start until
  // its story has ended or the pupil pauses it.
  const auto* chapter = EventSystem::Instance();
  const bool playing = GUIManager::ChapterIsPlaying() && !(chapter && chapter->chapterFinished());
  if (playing != awake_) {
    awake_ = playing;
    KeepScreenOn(playing);
  }
}

void WebHost::FeedMotion() {
  if (!motionPermissions_) return;
  auto& acc = host_->world().Service<Accelerometer>();
  for (const auto& reading : TakeMotion())
    if (auto sample = motion_.Convert(reading)) acc.Push(*sample);
}

// A phone's keyboard types into the page's hidden box while a field has the focus; its
// changes go to the field.
void WebHost::Typing() {
  if (textInput_.active() != keyboardOpen_) {
    keyboardOpen_ = textInput_.active();
    OpenKeyboard(keyboardOpen_);
    keyboard_.Clear();
  }
  auto& input = CurrentInput();
  while (auto item = TakeTyping()) {
    const std::string_view text = *item;
    if (text.starts_with('v')) {
      const KeyboardEdit edit = keyboard_.Changed(text.substr(1));
      for (int i = 0; i < edit.backspaces; ++i) input.PressKey(EditKey::Backspace);
      if (!edit.typed.empty()) input.TypeText(edit.typed);
    } else if (text == "kReturn") {
      input.PressKey(EditKey::Return);
    } else if (text == "kBackspace") {
      input.PressKey(EditKey::Backspace);
    } else if (text == "kEscape") {
      input.Focus(nullptr);
    }
  }
}

void WebHost::RunWorld(double now) {
  auto& w = host_->world();
  const bool playing = GUIManager::CurrentGUIState() == GUIState::Playmode;
  const int frames = options_.fastFrames > 0 ? options_.fastFrames : 1;
  const double dt = options_.fastFrames > 0 ? kFastFrameS : std::clamp((now - lastFrameMs_) / 1000, 0.0, kLongestFrameS);
  const double before = NowMs();
  for (int i = 0; i < frames; ++i) w.Frame(static_cast<float>(dt));
  if (playing) {
    playFrameMsSum_ += NowMs() - before;
    playFrames_ += frames;
  }
}

// The data folder goes to IndexedDB after a frame that changed its files; a copy under way
// is followed by one more, so changes made meanwhile are not lost.
void WebHost::Persist() {
  const auto changes = Files::DurableChanges();
  if (changes == persistedChanges_) return;
  persistedChanges_ = changes;
  PersistDataFolder();
}

void WebHost::Publish() {
  const GUIState state = GUIManager::CurrentGUIState();
  if (firstFrameMs_ == 0 && state == GUIState::MainMenu) {
    firstFrameMs_ = NowMs();
    PublishLog(Format("qor-web: main menu's first frame {0:F0} ms after the page began loading", firstFrameMs_));
  }
  PublishState(true, GUIStateName(state), firstFrameMs_, playFrames_ > 0 ? playFrameMsSum_ / playFrames_ : 0);
}

void WebHost::Frame() {
  const double now = NowMs();
  if (stage_ == Stage::Failed) return;
  if (stage_ == Stage::ReadingData) {
    if (DataFolderState() == 0) return;
    if (DataFolderState() < 0) PublishLog("qor-web: no saved data in this browser; progress is kept only until the page closes");
    if (!Start()) return;
    stage_ = Stage::Running;
    lastFrameMs_ = now;
  }
  Events();
  Typing();
  FollowPage();
  FeedMotion();
  RunWorld(now);
  lastFrameMs_ = now;
  textInput_.Follow();
  desktop::DrawView(host_->world().Static<View>(), *sdl_, renderer_);
  if (firstDrawMs_ == 0) {
    firstDrawMs_ = NowMs();
    PublishLog(Format("qor-web: first frame drawn {0:F0} ms after the page began loading", firstDrawMs_));
  }
  Persist();
  Publish();
}

void AnimationFrame(void* host) { static_cast<WebHost*>(host)->Frame(); }

}  // namespace

}  // namespace qor::web

int main() {
  using namespace qor::web;
  PageOptions options = ParsePageOptions(PageSearch());
  MountDataFolder(QOR_WEB_DATA);
  // The host lives as long as the page: the browser calls back into it for every animation
  // frame until the page closes.
  auto* host = new WebHost(std::move(options));
  emscripten_set_main_loop_arg(AnimationFrame, host, 0, 0);
  return 0;
}
