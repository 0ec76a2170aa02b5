// A story choice on the screens: the prompt's button opens the answer cards with the
// countdown, a tap on a card answers (a swipe that ends on one does not), and the cards
// still fading out after the answer answer nothing more.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/ChoiceCard.h"
#include "system/GUI/LockScreen.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

namespace qor::test {
namespace {

// The face of the answer card with `letter`, or null.
platform::GameObject* Face(GUIManager& gui, StoryChoiceIndicator letter) {
  for (auto* o : gui.storyChoiceCardObjs)
    if (auto* card = o ? o->GetComponent<ChoiceCard>() : nullptr; card && card->indicator == letter)
      return platform::FindByName(*o, ChoiceCard::kFaceName);
  return nullptr;
}

// 1807, chapter 2, resumed at its story choice (cue 5): the question is handed over 3 s in.
void ToTheChoicePrompt(ScreenWorld& w) {
  w.Settle();
  w.ConfirmPrompts();
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.ConfirmPrompts();
  w.gui->storyInFocusID = 0;
  w.gui->chapterInFocusID = 1;
  EventController::Progress().lastCueID[0][1] = 5;
  GUIManager::TransitionChapterSelectToPlaymode();
  EventSystem::StartGameplay();
  w.Settle(3.5);
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  ASSERT_EQ(w.gui->answers.size(), 3u) << "the choice prompt shows";
}

TEST(StoryChoiceScreen, ThePromptButtonOpensTheCardsAndATapOnACardAnswers) {
  ScreenWorld w;
  ToTheChoicePrompt(w);
  EXPECT_EQ(StoryChoiceRuntime::Running(), nullptr) << "the countdown waits for the pupil";
  w.Settle(1.1);  // the prompt's button is enabled 1 s after it shows
  w.Tap(w.Get("Confirmation_Button"));
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::StoryChoice);
  ASSERT_NE(StoryChoiceRuntime::Running(), nullptr);
  ASSERT_EQ(w.gui->storyChoiceCardObjs.size(), 3u);
  auto* text = platform::FindByName(*w.gui->storyChoiceCardObjs[1], "AnswerCard_Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetComponent<platform::Text>()->text, "Hjælpe moster med dem, der har mistet deres hjem");
  w.Settle(2.5);
  EXPECT_EQ(w.Comp<platform::Text>("StoryChoice_Countdown")->text, "58 s") << "whole seconds left, rounded up";
  auto* fill = w.Comp<platform::RectTransform>(StoryChoiceRuntime::kTimerName);
  ASSERT_NE(fill, nullptr);
  EXPECT_NEAR(fill->anchorMax.x, 57.5 / 60, 0.01) << "the timer empties with the countdown";

  // A swipe that ends on card B does not answer; a tap does.
  w.SwipeOnto(*Face(*w.gui, StoryChoiceIndicator::B));
  w.world->RunFrames(2);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::StoryChoice);
  EXPECT_NE(StoryChoiceRuntime::Running(), nullptr);
  auto* faceA = Face(*w.gui, StoryChoiceIndicator::A);
  w.Tap(*Face(*w.gui, StoryChoiceIndicator::B));
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  EXPECT_EQ(StoryChoiceRuntime::Running(), nullptr);
  EXPECT_EQ(EventController::Progress().choices[0][1][5], 1);
  auto* controller = EventSystem::Instance();
  EXPECT_EQ(controller->cueID, 6);
  bool branchB = false;
  for (auto& child : controller->gameObject().children()) branchB = branchB || child->name() == "P06_B";
  EXPECT_TRUE(branchB) << "the answer's part plays";

  // Card A fades out for 2 s after the answer; a tap on it now is no second answer.
  ASSERT_NE(faceA, nullptr);
  w.Tap(*faceA);
  EXPECT_EQ(controller->cueID, 6);
  EXPECT_EQ(EventController::Progress().choices[0][1][5], 1);
}

// The phone locked itself during the part before the choice: the prompt shows over the lock,
// and the opened cards unlock it and keep it unlocked while the pupil chooses.
TEST(StoryChoiceScreen, TheOpenCardsUnlockThePhoneAndKeepItUnlockedWhileThePupilChooses) {
  ScreenWorld w;
  w.Settle();
  w.ConfirmPrompts();
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.ConfirmPrompts();
  w.gui->storyInFocusID = 0;
  w.gui->chapterInFocusID = 1;
  EventController::Progress().lastCueID[0][1] = 4;  // the part before the choice
  GUIManager::TransitionChapterSelectToPlaymode();
  EventSystem::StartGameplay();
  AutopauseSystem::SetEnabled(false, 0);  // the phone lies still here; the part must go on
  auto* lock = LockScreen::Instance();
  ASSERT_NE(lock, nullptr);
  w.world->RunSeconds(16);
  ASSERT_TRUE(lock->IsLocked()) << "15 s untouched in playmode lock";
  ASSERT_TRUE(w.world->RunUntil([&] { return !w.gui->answers.empty(); }, 60)) << "the choice prompt shows";
  EXPECT_TRUE(lock->IsLocked());
  GUIManager::TransitionStoryChoicePromptToStoryChoice();  // the prompt's button
  EventSystem::UserPromptStoryChoice();
  w.world->RunSeconds(0.6);
  EXPECT_FALSE(lock->IsLocked()) << "a running countdown unlocks";
  w.world->RunSeconds(30);
  EXPECT_FALSE(lock->IsLocked()) << "and no lock while the pupil chooses";
  ASSERT_NE(StoryChoiceRuntime::Running(), nullptr);
}

}  // namespace
}  // namespace qor::test
