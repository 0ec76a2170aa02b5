// Resetting everything also forgets where each chapter was left and the story choices made.
#include <gtest/gtest.h>

#include "support/TestWorld.h"
#include "system/EventSystem/EventController.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;

TEST(SaveGameManagerResetAll, ForgetsResumePositionsAndChoices) {
  test::TestWorld w;
  auto& s = *w.settings;
  s.SetInt("lastCueID;1;2", 4);
  s.SetFloat("lastStartingPoint;1;2", 33.5f);
  s.SetInt("choices;1;2;3", 1);
  s.SetInt("unrelated", 9);
  // This load counts one opening, so the 0 expected at the end comes from the reset and not from
  // an untouched counter.
  SaveGameManager::LoadGame();
  SaveGameManager::ResetAll();
  EXPECT_FALSE(s.HasKey("lastCueID;1;2"));
  EXPECT_FALSE(s.HasKey("lastStartingPoint;1;2"));
  EXPECT_FALSE(s.HasKey("choices;1;2;3"));
  // The reset picks out its own keys; emptying the whole settings store would lose this one.
  EXPECT_EQ(s.GetInt("unrelated"), 9);
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 0);
}
