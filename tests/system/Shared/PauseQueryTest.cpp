/*
 * Checks that pause queries answer from the AutopauseSystem alive in the current world. Each case
 * builds a world, adds a system through NewAutopause, sets its flags directly and reads them back
 * through PauseQuery. Gameplay counts as paused when either flag is set, and with no live system
 * both flags read false.
 */
#include <gtest/gtest.h>

#include "support/TestWorld.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Shared/PauseQuery.h"

using namespace qor;

namespace {
AutopauseSystem& NewAutopause(platform::World& w) {
  return w.scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
}
}  // namespace

TEST(PauseQuery, ReadsTheFlagsOfTheLiveAutomaticPause) {
  test::TestWorld w;
  auto& a = NewAutopause(*w);
  EXPECT_FALSE(PauseQuery::IsGameplayPaused());
  a.paused = true;
  EXPECT_TRUE(PauseQuery::IsPaused());
  EXPECT_FALSE(PauseQuery::IsManuallyPaused());
  EXPECT_TRUE(PauseQuery::IsGameplayPaused());
  a.paused = false;
  a.manuallyPaused = true;
  EXPECT_FALSE(PauseQuery::IsPaused());
  EXPECT_TRUE(PauseQuery::IsManuallyPaused());
  EXPECT_TRUE(PauseQuery::IsGameplayPaused());
  EXPECT_EQ(AutopauseSystem::IsManuallyPaused(), PauseQuery::IsManuallyPaused());
}

TEST(PauseQuery, AnAutomaticPauseThatIsGoneHoldsNothingEvenWhenItWasPaused) {
  test::TestWorld w;
  auto& a = NewAutopause(*w);
  a.paused = a.manuallyPaused = true;
  w->scene().Destroy(&a.gameObject());
  // Both flags are still true when the object goes, so false answers after this frame show that
  // nothing is read from the destroyed system.
  w->RunFrames(1);
  EXPECT_FALSE(PauseQuery::IsPaused());
  EXPECT_FALSE(PauseQuery::IsManuallyPaused());
}

TEST(PauseQuery, TheNextChaptersAutomaticPauseIsTheOneRead) {
  test::TestWorld w;
  auto& first = NewAutopause(*w);
  first.paused = true;
  w->scene().Destroy(&first.gameObject());
  w->RunFrames(1);
  auto& second = NewAutopause(*w);
  EXPECT_FALSE(PauseQuery::IsPaused());
  second.paused = true;
  EXPECT_TRUE(PauseQuery::IsPaused());
  EXPECT_EQ(AutopauseSystem::Instance(), &second);
}

TEST(PauseQuery, AWorldDoesNotSeeTheAutomaticPauseOfAnother) {
  test::TestWorld outer;
  NewAutopause(*outer).paused = true;
  {
    test::TestWorld inner;
    EXPECT_FALSE(PauseQuery::IsPaused());
  }
  // The inner world has ended with its scope, so the outer one is current again and its flag,
  // never cleared, is read.
  EXPECT_TRUE(PauseQuery::IsPaused());
}
