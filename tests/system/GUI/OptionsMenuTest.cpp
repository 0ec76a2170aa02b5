// The difficulty choice in the options: the marker at the saved level, the eased slide to a
// new one, the arrows' stops at both ends, no press while sliding, and the reset's question.
#include <gtest/gtest.h>

#include "support/ScreenWorld.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/GUI/OptionsMenuController.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor::test {
namespace {

float MarkerX(ScreenWorld& w) { return w.Comp<platform::RectTransform>("OptionsMenu_DifficultyMarker")->anchoredPosition.x; }
float ButtonX(ScreenWorld& w, const char* name) { return w.Comp<platform::RectTransform>(name)->anchoredPosition.x; }

struct OptionsWorld : ScreenWorld {
  OptionsMenuController* options = nullptr;
  OptionsWorld() {
    Settle();
    ConfirmPrompts();
    GUIManager::TransitionToOptionsMenu();
    Settle();
    ConfirmPrompts();
    options = OptionsMenuController::instance();
  }
};

TEST(OptionsDifficulty, TheMarkerStandsBehindTheSavedLevelWhenTheOptionsOpen) {
  const char* buttons[] = {"OptionsMenu_EasyButton", "OptionsMenu_MediumButton", "OptionsMenu_HardButton"};
  for (int level = 0; level < 3; ++level) {
    ScreenWorld w;
    w.Settle();
    DifficultySystem::ChangeDifficulty(level);
    GUIManager::TransitionToOptionsMenu();
    EXPECT_FLOAT_EQ(MarkerX(w), ButtonX(w, buttons[level])) << level;
  }
}

TEST(OptionsDifficulty, PickingALevelSlidesTheMarkerEasedAndSavesTheLevel) {
  OptionsWorld w;
  ASSERT_TRUE(w.options);
  ASSERT_EQ(DifficultySystem::GetDifficulty(), 1);
  const float start = MarkerX(w), end = ButtonX(w, "OptionsMenu_HardButton");
  ASSERT_TRUE(w.Interactable("OptionsMenu_HardButton"));
  w.options->LevelIsPressed(2);
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 2);
  EXPECT_EQ(SaveGameManager::GetSavedDifficulty(), 2);
  // The chosen level alone wears the story's colour.
  EXPECT_EQ(w.Comp<platform::Image>("OptionsMenu_HardButton")->color, GUIManager::GetStoryColor(0));
  EXPECT_EQ(w.Comp<platform::Image>("OptionsMenu_MediumButton")->color, (platform::Color{1, 1, 1, 1}));
  EXPECT_EQ(w.Comp<platform::Text>("OptionsMenu_HardButton_Label")->color, (platform::Color{1, 1, 1, 1}));
  EXPECT_FALSE(w.Comp<platform::Button>("OptionsMenu_EasyButton")->interactable);
  // A press while sliding changes nothing.
  w.options->LevelIsPressed(0);
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 2);
  // Halfway in time is halfway in space (3a² - 2a³ at a = 0.5); a quarter in is 15.6 % of the way.
  w.world->RunFrames(4, 30);  // about 0.133 s
  const float quarter = (MarkerX(w) - start) / (end - start);
  EXPECT_GT(quarter, 0.0f);
  EXPECT_LT(quarter, 0.2f);
  w.world->RunSeconds(0.5);
  EXPECT_FLOAT_EQ(MarkerX(w), end);
  EXPECT_TRUE(w.Comp<platform::Button>("OptionsMenu_EasyButton")->interactable);
  EXPECT_FALSE(w.options->Moving());
}

TEST(OptionsDifficulty, TheArrowsStopAtBothEnds) {
  OptionsWorld w;
  struct Step {
    bool up;
    int expected;
  };
  for (const Step s : {Step{true, 2}, Step{true, 2}, Step{false, 1}, Step{false, 0}, Step{false, 0}, Step{true, 1}}) {
    s.up ? w.options->DiffUpIsPressed() : w.options->DiffDownIsPressed();
    EXPECT_EQ(DifficultySystem::GetDifficulty(), s.expected);
    w.world->RunSeconds(0.6);
    EXPECT_FLOAT_EQ(MarkerX(w), w.options->authoredPosX + w.options->difficultyStep * static_cast<float>(s.expected - 1));
  }
}

TEST(OptionsDifficulty, TheResetAsksFirst) {
  OptionsWorld w;
  ASSERT_FALSE(w.ShownPrompt());
  w.options->ResetIsPressed();
  EXPECT_EQ(w.ShownPrompt(), PromptIdentifier::RESET_TO_FACTORY);
}

}  // namespace
}  // namespace qor::test
