#include <gtest/gtest.h>

#include "platform/media/Image.h"
#include "platform/media/VideoPlayer.h"
#include "support/TestWorld.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/BackgroundHelper.h"
#include "system/Misc/Configurations.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/FirstScene.h"
#include "system/Misc/SplashMarkFade.h"
#include "system/Misc/StartupManager.h"
#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;
using platform::GameObject;
using platform::VideoPlayer;

namespace {
struct AppScene {
  explicit AppScene(test::TestWorld& w) : startup(qor::FirstScene::Build(*w).startup) {}
  StartupManager* startup;
};
}  // namespace

TEST(StartupManager, AwakeKeepsTheScreenOnAndAsksForThirtyFps) {
  test::TestWorld w;
  AppScene scene(w);
  EXPECT_EQ(w->sleepTimeout, -1);
  EXPECT_TRUE(w->runInBackground);
  EXPECT_EQ(w->clock().targetFrameRate, 30);
}

TEST(StartupManager, WithoutSplashTheMainMenuFollowsAfterOneRealSecond) {
  test::TestWorld w;
  AppScene scene(w);
  w->clock().timeScale = 0;  // real time, not game time
  w->RunFrames(1);
  EXPECT_NE(SystemManager::Instance(), nullptr);
  EXPECT_NE(w->scene().Find("System Manager"), nullptr);
  EXPECT_TRUE(TrackingSystem::instance());
  EXPECT_EQ(w->scene().loadedScenes(), 2);
  w->RunSeconds(0.9);
  EXPECT_NE(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  w->RunSeconds(0.15);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
}

TEST(StartupManager, SplashVideoNotPlayingEndsTheSplashInTheFirstFrame) {
  test::TestWorld w;
  AppScene scene(w);
  auto& splash = w->scene().CreateObject("Splash");
  splash.AddComponent<VideoPlayer>();  // never started
  scene.startup->splashScreen = &splash;
  w->RunFrames(1);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  EXPECT_FALSE(splash.activeSelf());
  w->RunSeconds(3.1);
  EXPECT_EQ(w->scene().FindObjectOfType<VideoPlayer>(), nullptr);
}

TEST(StartupManager, SplashWaitsForTheVideoToEnd) {
  test::TestWorld w;
  AppScene scene(w);
  auto& splash = w->scene().CreateObject("Splash");
  auto& video = splash.AddComponent<VideoPlayer>();
  video.length = 2;
  video.Play();
  scene.startup->splashScreen = &splash;
  w->RunSeconds(1.5);
  EXPECT_NE(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  w->RunSeconds(0.6);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
}

TEST(SplashMarkFade, SmoothstepInAndOut) {
  test::TestWorld w;
  auto& splash = w->scene().CreateObject("Splash");
  auto& video = splash.AddComponent<VideoPlayer>();
  auto& logo = splash.CreateChild("Logo");
  auto& image = logo.AddComponent<platform::Image>();
  image.color.a = 0.8f;
  auto& fade = logo.AddComponent<SplashMarkFade>();
  EXPECT_EQ(image.color.a, 0) << "starts invisible";
  EXPECT_FLOAT_EQ(fade.AlphaAt(0.1, 3), 0);
  EXPECT_FLOAT_EQ(fade.AlphaAt(0.6, 3), 0.5f);
  EXPECT_FLOAT_EQ(fade.AlphaAt(1.5, 3), 1);
  EXPECT_FLOAT_EQ(fade.AlphaAt(2.5, 3), 0.5f);
  EXPECT_FLOAT_EQ(fade.AlphaAt(3.6, 0), 0) << "fallback length when none is reported";
  video.time = 1.5;
  video.length = 3;
  w->RunFrames(1);
  EXPECT_FLOAT_EQ(image.color.a, 0.8f);
}

// ---- gameplay systems

namespace {
struct Started {
  explicit Started(test::TestWorld& w) : scene(w) { w->RunFrames(1); }
  AppScene scene;
};
}  // namespace

TEST(SystemManager, DebugSpeedRunsTheAutopilotAtEightWithOneSpeedObject) {
  test::TestWorld w;
  Started s(w);
  SystemManager::SetUseDebugSpeed(true);
  SystemManager::InstantiateGameplaySystems();
  auto* speed = w->scene().FindObjectOfType<EditorSpeedObject>();
  ASSERT_NE(speed, nullptr);
  EXPECT_NE(w->scene().Find("Editor Speed object"), nullptr);
  EXPECT_FLOAT_EQ(speed->Speed, 8);
  SystemManager::InstantiateGameplaySystems();  // second chapter start
  EXPECT_EQ(w->scene().FindObjectsOfType<EditorSpeedObject>().size(), 1u);
  EXPECT_EQ(TrackingSystem::Controller()->detectorCount(), 1u);
}

TEST(SystemManager, ChapterAfterChapterKeepsExactlyOneDetectorTickedOncePerFrame) {
  test::TestWorld w;
  Started s(w);
  SystemManager::SetUseDebugSpeed(true);
  std::vector<int> recordsPerRun;
  for (int chapter = 0; chapter < 3; ++chapter) {
    SystemManager::InstantiateGameplaySystems();
    TrackingSystem::StartTracking();
    const float before = TrackingSystem::Distance();
    w->RunSeconds(10);
    TrackingSystem::StopTracking();
    TrackingSystem::ResetHistory();
    SystemManager::DeleteGameplaySystems();
    w->RunFrames(1);
    // 8 km/h for about 10 s: a doubled detector would double it.
    const float walked = TrackingSystem::Distance() - before;
    EXPECT_GT(walked, 18.0f);
    EXPECT_LT(walked, 24.0f);
    EXPECT_EQ(TrackingSystem::Controller()->detectorCount(), 1u);
    EXPECT_EQ(w->scene().FindObjectOfType<EditorSpeedObject>(), nullptr);
  }
}

// ---- focus

namespace {
struct FocusCase {
  platform::PlatformKind platform;
  GUIState state;
  bool expectPausedByFocus;
};
}  // namespace

TEST(BackgroundHelper, FocusLossPausesOnlyOnPhonesInPlaymode) {
  const FocusCase cases[] = {
      {platform::PlatformKind::Android, GUIState::Playmode, true},
      {platform::PlatformKind::IPhone, GUIState::Playmode, true},
      {platform::PlatformKind::Android, GUIState::MainMenu, false},
      {platform::PlatformKind::Desktop, GUIState::Playmode, false},
  };
  for (const auto& c : cases) {
    test::TestWorld w(c.platform);
    AppScene scene(w);
    GUIManager::SetCurrentGUIState(c.state);
    w->SetFocus(false);
    auto* helper = BackgroundHelper::Instance();
    EXPECT_EQ(helper->pausedByFocus, c.expectPausedByFocus);
    EXPECT_FALSE(BackgroundHelper::GetFocusState());
    EXPECT_TRUE(w.Logged("APP IS OUT OF FOCUS"));
    w->SetFocus(true);
    EXPECT_FALSE(helper->pausedByFocus);
    EXPECT_TRUE(BackgroundHelper::GetFocusState());
    EXPECT_TRUE(w.Logged("APP IS IN FOCUS"));
  }
}

namespace {
struct PlaymodeOnAndroid {
  PlaymodeOnAndroid() : w(platform::PlatformKind::Android), scene(w) {
    w->RunFrames(1);
    SystemManager::SetUseDebugSpeed(true);
    SystemManager::InstantiateGameplaySystems();
    GUIManager::SetCurrentGUIState(GUIState::Playmode);
    sub = EventSystem::PauseStateEvent().Subscribe(
        [this](const void*, const EventSignalStateEventArgs& e) { states.push_back(e.PauseState); });
  }
  test::TestWorld w;
  AppScene scene;
  std::vector<PauseState> states;
  platform::Subscription sub;
};
}  // namespace

TEST(BackgroundHelper, FocusPauseAndResumeAreManualActions) {
  PlaymodeOnAndroid p;
  p.w->SetFocus(false);
  EXPECT_EQ(p.states, (std::vector<PauseState>{PauseState::Paused}));
  EXPECT_TRUE(AutopauseSystem::IsManuallyPaused());
  p.w->SetFocus(true);
  EXPECT_EQ(p.states, (std::vector<PauseState>{PauseState::Paused, PauseState::Resumed}));
  EXPECT_FALSE(AutopauseSystem::IsManuallyPaused());
}

TEST(BackgroundHelper, APauseAlreadyInForceIsLeftAlone) {
  for (bool automatic : {true, false}) {
    PlaymodeOnAndroid p;
    if (automatic) AutopauseSystem::Instance()->paused = true;
    else EventSystem::PauseGameplay(true);
    p.states.clear();
    p.w->SetFocus(false);
    EXPECT_FALSE(BackgroundHelper::Instance()->pausedByFocus);
    p.w->SetFocus(true);
    EXPECT_TRUE(p.states.empty()) << "neither paused nor resumed by focus";
    EXPECT_EQ(AutopauseSystem::IsManuallyPaused(), !automatic);
  }
}
