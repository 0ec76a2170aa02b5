// The story carousel and the chapter stepping: steps at the ends of the lists, the swipe
// lock and its 2.5 s release, the lock's length from the swipe speed, the page dots, and
// the chapter card that follows each step.
#include <gtest/gtest.h>

#include <string>

#include "support/ScreenWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/StoryCard.h"

namespace qor::test {
namespace {

std::string CardLine(ScreenWorld& w) {
  auto* o = w.gui->chapterSelectGUIElements.size() > 1 ? w.gui->chapterSelectGUIElements[1] : nullptr;
  auto* t = o ? o->GetComponent<platform::Text>() : nullptr;
  return t ? t->text : "";
}
platform::Color DotColour(ScreenWorld& w, std::size_t i) { return w.gui->storyDots.at(i)->GetComponent<platform::Image>()->color; }

void Touch(TouchType type, float speed) { UserInputController::TouchEventCallback().Raise(nullptr, TouchEventArgs(type, speed)); }

TEST(Carousel, ALeftSwipeFocusesTheNextStoryAndLocksSwipesForTheSlowestSwipe) {
  ScreenWorld w;
  w.Settle();
  ASSERT_EQ(w.gui->storyCardButtons.size(), 2u);
  StoryCard* second = w.gui->storyCardButtons[1];
  GUIManager::SwipeLeft();
  EXPECT_EQ(w.gui->storyInFocusID, 1);
  EXPECT_EQ(w.gui->storyCardButtons.front(), second);
  EXPECT_FALSE(w.gui->swipeIsAllowed);
  EXPECT_TRUE(w.world.Logged("SwipeNotAllowed"));
  // No touch seen yet: speed 0, the lock stands 60 frames.
  w.world->RunFrames(58);
  EXPECT_FALSE(w.gui->swipeIsAllowed);
  w.world->RunFrames(3);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  EXPECT_TRUE(w.world.Logged("SwipeAllowed"));
  // The new front card is on top, and the chapter card shows the new story's saved chapter.
  EXPECT_EQ(second->gameObject().SiblingIndex(), second->gameObject().parent()->children().size() - 1);
  EXPECT_EQ(w.gui->lowPoly, second->lowPolyModel);
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Title")->text, ContentLoaderSystem::ChapterList()[0].chapterTitle);
  EXPECT_EQ(CardLine(w).rfind("Kapitel 1: ", 0), 0u) << CardLine(w);
  // The dots faded over the second: the old one to grey, the new one to its story's colour.
  w.world->RunSeconds(1);
  EXPECT_EQ(DotColour(w, 0), (platform::Color{186 / 255.0f, 186 / 255.0f, 186 / 255.0f, 1}));
  EXPECT_EQ(DotColour(w, 1), ContentLoaderSystem::StoryList()[1].storyColor);
  EXPECT_TRUE(w.gui->storyDots[1]->GetComponent<platform::Animator>()->GetBool("isStoryInFocus"));
  EXPECT_FALSE(w.gui->storyDots[0]->GetComponent<platform::Animator>()->GetBool("isStoryInFocus"));
  // Back to the first story.
  GUIManager::SwipeRight();
  EXPECT_EQ(w.gui->storyInFocusID, 0);
  EXPECT_EQ(w.gui->storyCardButtons.front()->storyID, 0);
  EXPECT_TRUE(w.world.Logged("storyCardButtons: 2"));
}

TEST(Carousel, AtEitherEndOfTheStoriesASwipeChangesNothingAndLeavesSwipesFree) {
  ScreenWorld w;
  w.Settle();
  GUIManager::SwipeRight();  // previous of the first
  w.world->RunFrames(1);
  EXPECT_EQ(w.gui->storyInFocusID, 0);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  GUIManager::SwipeLeft();
  w.world->RunFrames(70);
  ASSERT_EQ(w.gui->storyInFocusID, 1);
  GUIManager::SwipeLeft();  // next of the last
  w.world->RunFrames(1);
  EXPECT_EQ(w.gui->storyInFocusID, 1);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  EXPECT_EQ(w.gui->storyCardButtons.front()->storyID, 1);
}

TEST(Carousel, AFastSwipeHalvesTheLock) {
  struct Case {
    float speed;
    int frames;
  };
  for (const Case c : {Case{0, 60}, Case{0.5f, 45}, Case{1, 30}, Case{2, 0}, Case{3, 0}})
    EXPECT_EQ(GUIManager::SwipeLockFrames(c.speed), c.frames) << c.speed;
  ScreenWorld w;
  w.Settle();
  Touch(TouchType::LeftSwipe, 1);
  EXPECT_EQ(w.gui->storyInFocusID, 1);
  w.world->RunFrames(29);
  EXPECT_FALSE(w.gui->swipeIsAllowed);
  w.world->RunFrames(2);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  // A tap reaches the manager but steps nothing.
  Touch(TouchType::Tap, 0);
  w.world->RunFrames(1);
  EXPECT_EQ(w.gui->storyInFocusID, 1);
  EXPECT_EQ(w.gui->currentTouch.Type, TouchType::Tap);
}

TEST(Carousel, ALockNeverReleasedIsReleasedByTheFirstSwipeAfterTwoAndAHalfSeconds) {
  ScreenWorld w;
  w.Settle();
  w.gui->swipeIsAllowed = false;
  GUIManager::SwipeLeft();  // ignored; the wait starts here
  EXPECT_EQ(w.gui->storyInFocusID, 0);
  EXPECT_GE(w.gui->swipeBlockedSince, 0);
  w.world->RunSeconds(2.0);
  GUIManager::SwipeLeft();  // still within the 2.5 s
  EXPECT_EQ(w.gui->storyInFocusID, 0);
  EXPECT_EQ(w.world.CountLogsStartingWith("[GUI] Swiping had been blocked"), 0);
  w.world->RunSeconds(0.6);
  GUIManager::SwipeLeft();
  EXPECT_EQ(w.gui->storyInFocusID, 1);
  EXPECT_EQ(w.gui->swipeBlockedSince, -1);
  EXPECT_TRUE(w.world.Logged("[GUI] Swiping had been blocked for 2.6 s on MainMenu. Unlocked."));
}

TEST(Carousel, SwipesOutsideTheMenusDoNothing) {
  ScreenWorld w;
  w.Settle();
  GUIManager::SetCurrentGUIState(GUIState::Playmode);
  w.gui->swipeIsAllowed = false;
  GUIManager::SwipeLeft();
  w.world->RunSeconds(3);
  GUIManager::SwipeLeft();
  EXPECT_EQ(w.gui->storyInFocusID, 0);
  EXPECT_EQ(w.gui->chapterInFocusID, 0);
  EXPECT_FALSE(w.gui->swipeIsAllowed);
  EXPECT_EQ(w.world.CountLogsStartingWith("[GUI] Swiping had been blocked"), 0);
}

TEST(ChapterStepping, StepsThroughTheChaptersAndStopsAtBothEnds) {
  ScreenWorld w;
  w.Settle();
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  const auto& chapters = ContentLoaderSystem::ChapterList();
  ASSERT_EQ(chapters.size(), 3u);
  ASSERT_EQ(w.gui->chapterBars.size(), 3u);
  auto focus = [&](int i) { return w.gui->chapterBars[static_cast<std::size_t>(i)]->GetComponent<platform::Animator>()->GetBool("isChapterFocus"); };
  GUIManager::SwipeRight();  // before the first
  w.world->RunFrames(2);
  EXPECT_EQ(w.gui->chapterInFocusID, 0);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  for (int expected = 1; expected <= 2; ++expected) {
    GUIManager::SwipeLeft();
    EXPECT_FALSE(w.gui->swipeIsAllowed);
    EXPECT_EQ(w.gui->chapterInFocusID, expected);
    EXPECT_FALSE(focus(expected - 1));
    // The card keeps the old chapter's text until the swipe-out has played 30 frames.
    EXPECT_NE(w.Comp<platform::Text>("ChapterSelect_Title")->text, chapters[static_cast<std::size_t>(expected)].chapterTitle);
    w.world->RunFrames(31);
    EXPECT_TRUE(w.gui->swipeIsAllowed);
    EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Title")->text, chapters[static_cast<std::size_t>(expected)].chapterTitle);
    EXPECT_EQ(CardLine(w).rfind("Kapitel " + std::to_string(expected + 1) + ": ", 0), 0u) << CardLine(w);
    EXPECT_TRUE(focus(expected));
  }
  GUIManager::SwipeLeft();  // past the last
  w.world->RunFrames(2);
  EXPECT_EQ(w.gui->chapterInFocusID, 2);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  GUIManager::SwipeRight();
  w.world->RunFrames(31);
  EXPECT_EQ(w.gui->chapterInFocusID, 1);
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Title")->text, chapters[1].chapterTitle);
}

TEST(ChapterStepping, AFocusOutsideTheBarsStepsWithoutTouchingABar) {
  ScreenWorld w;
  w.Settle();
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.gui->chapterBars.resize(1);  // a card whose bars do not cover every chapter
  GUIManager::SwipeLeft();
  w.world->RunFrames(31);
  EXPECT_EQ(w.gui->chapterInFocusID, 1);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
}

}  // namespace
}  // namespace qor::test
