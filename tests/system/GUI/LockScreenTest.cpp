// The playmode lock: 15 s without a touch lock by themselves only in playmode, unpaused, with
// the lock button available; touching restarts the wait; the slider unlocks only at its end
// and springs back when let go before; the lock layer takes the touches meant for the screen.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/GUI/LockScreen.h"
#include "system/GUI/TapGatedButtons.h"
#include "system/Misc/AutopauseSystem.h"

namespace qor::test {
namespace {

struct LockWorld : ScreenWorld {
  LockScreen* lock = nullptr;
  LockWorld() {
    Settle();
    ConfirmPrompts();
    GUIManager::TransitionMainMenuToChapterSelect();
    Settle();
    ConfirmPrompts();
    GUIManager::TransitionChapterSelectToPlaymode();
    Settle();
    ConfirmPrompts();
    lock = LockScreen::Instance();
    if (lock) {
      lock->AudioStart();  // a chapter's media plays
      lock->idleSeconds = 0;  // the wait starts with the chapter
    }
  }
  platform::Vec2 Centre(const std::string& name) { return world->Static<platform::View>().WindowRect(Get(name)).Center(); }
};

const char* const kAutoLocked = "[Lock] Locked by itself after 15 s without a touch";

TEST(LockScreen, FifteenSecondsWithoutATouchLockAndTouchingRestartsTheWait) {
  LockWorld w;
  ASSERT_TRUE(w.lock);
  ASSERT_TRUE(w.lock->IsAvailable());
  w.world->RunSeconds(10);
  auto& input = platform::CurrentInput();
  input.TouchDown({5, 5});
  w.world->RunSeconds(20);  // a finger held down is a touch all along
  input.TouchUp({5, 5});
  w.world->RunSeconds(14);
  EXPECT_FALSE(w.lock->IsLocked());
  w.world->RunSeconds(1.6);
  EXPECT_TRUE(w.lock->IsLocked());
  EXPECT_TRUE(w.world.Logged(kAutoLocked));
  EXPECT_FALSE(w.lock->IsAvailable());
  EXPECT_TRUE(w.lock->_lockSlider->interactable);
  w.world->RunSeconds(0.3);
  EXPECT_FLOAT_EQ(w.lock->_lockImage->alpha, 1);
  EXPECT_FLOAT_EQ(w.lock->_lockIcon->alpha, 0);
}

TEST(LockScreen, NoAutomaticLockOutsidePlaymodeWhenPausedByHandOrWithoutTheButton) {
  const std::pair<const char*, std::function<void(LockWorld&)>> cases[] = {
      {"chapter select", [](LockWorld&) { GUIManager::SetCurrentGUIState(GUIState::ChapterSelect); }},
      {"paused by hand",
       [](LockWorld& w) {
         w.world->scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
         AutopauseSystem::SetManuallyPaused(true);
       }},
      {"no lock button", [](LockWorld& w) { w.lock->AudioStop(); }},
  };
  for (const auto& [name, setUp] : cases) {
    LockWorld w;
    ASSERT_TRUE(w.lock);
    setUp(w);
    w.world->RunSeconds(20);
    EXPECT_FALSE(w.lock->IsLocked()) << name;
    EXPECT_FALSE(w.world.Logged(kAutoLocked)) << name;
  }
}

TEST(LockScreen, TheSliderUnlocksOnlyAtItsEnd) {
  LockWorld w;
  ASSERT_TRUE(w.lock);
  w.lock->EnableLockScreen();
  w.world->RunSeconds(0.5);
  auto& input = platform::CurrentInput();
  const platform::Rect r = w.world->Static<platform::View>().WindowRect(w.Get("Playmode_UnlockSlider"));
  const float y = r.y + r.h / 2;
  // Halfway and let go: back to 0, still locked.
  input.TouchDown({r.x + 2, y});
  input.TouchMove({r.x + r.w / 2, y});
  EXPECT_NEAR(w.lock->_lockSlider->value, 0.5, 0.02);
  input.TouchUp({r.x + r.w / 2, y});
  w.world->RunFrames(2);
  EXPECT_FLOAT_EQ(w.lock->_lockSlider->value, 0);
  EXPECT_TRUE(w.lock->IsLocked());
  // To the end: unlocked, the icon back, the button available again.
  input.TouchDown({r.x + 2, y});
  w.lock->idleSeconds = 99;
  input.TouchMove({r.Right() + 40, y});
  EXPECT_FLOAT_EQ(w.lock->idleSeconds, 0);
  input.TouchUp({r.Right() + 40, y});
  w.world->RunSeconds(0.5);
  EXPECT_FALSE(w.lock->IsLocked());
  EXPECT_TRUE(w.lock->IsAvailable());
  EXPECT_FALSE(w.lock->_lockSlider->interactable);
  EXPECT_FLOAT_EQ(w.lock->_lockImage->alpha, 0);
  EXPECT_FLOAT_EQ(w.lock->_lockIcon->alpha, 1);
}

TEST(LockScreen, WhileLockedTheScreenBelowTakesNoPressAndTheChapterEndUnlocks) {
  LockWorld w;
  ASSERT_TRUE(w.lock);
  w.lock->EnableLockScreen();
  w.world->RunSeconds(0.5);
  auto tapRewind = [&] {
    for (int i = 0; i < 2; ++i) {
      platform::CurrentInput().TouchDown(w.Centre("Playmode_RewindButton"));
      platform::CurrentInput().TouchUp(w.Centre("Playmode_RewindButton"));
      w.world->RunFrames(1);
    }
  };
  tapRewind();
  EXPECT_FALSE(w.world.Logged("Rewind Button Pressed"));
  w.lock->DisableLockScreen();
  w.world->RunSeconds(0.5);
  tapRewind();
  EXPECT_TRUE(w.world.Logged("Rewind Button Pressed"));
  w.lock->EnableLockScreen();
  w.world->RunSeconds(0.5);
  w.lock->AudioStop();
  w.world->RunSeconds(0.5);
  EXPECT_FALSE(w.lock->IsLocked());
  EXPECT_FALSE(w.lock->IsAvailable());
  EXPECT_FLOAT_EQ(w.lock->_lockIcon->alpha, 0);
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

TEST(LockScreen, ALockLeftBehindGoesWithThePlaymode) {
  LockWorld w;
  ASSERT_TRUE(w.lock);
  w.lock->EnableLockScreen();
  GUIManager::TransitionPlaymodeToChapterSelect();
  w.world->RunSeconds(1);
  EXPECT_FALSE(w.lock->IsLocked());
}

}  // namespace
}  // namespace qor::test
