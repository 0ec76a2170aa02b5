// The buttons that count a press only after a tap: a swipe ending on a button does not
// press it, a tap does; which presses clear the flag; what each button does per screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/GUI/TapGatedButtons.h"

namespace qor::test {
namespace {

// Prompts are confirmed both before and after the screen change, so none still covers chapter
// select when the caller starts. A failed ASSERT leaves only this helper; the calling test runs
// on.
void ToChapterSelect(ScreenWorld& w) {
  w.Settle();
  w.ConfirmPrompts();
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.ConfirmPrompts();
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
}

TEST(TapGate, ASwipeEndingOnThePlayButtonDoesNotPressItATapDoes) {
  ScreenWorld w;
  ToChapterSelect(w);
  w.Settle(2);  // the chapter step the swipe makes
  w.SwipeOnto(w.Get("PlayPause_Button"));
  w.Settle(2);
  EXPECT_FALSE(w.ShownPrompt());
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  // The first counted press of an app run shows the play tutorial; its OK starts the chapter.
  w.Tap(w.Get("PlayPause_Button"));
  EXPECT_EQ(w.ShownPrompt(), PromptIdentifier::PLAYMODE_TUTORIAL);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  // ConfirmPrompts returns the prompts it confirmed, so this comparison also fails when a second
  // prompt followed the tutorial.
  EXPECT_EQ(w.ConfirmPrompts(), std::vector<PromptIdentifier>{PromptIdentifier::PLAYMODE_TUTORIAL});
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect) << "the chapter starts 0.7 s after the OK";
  w.world->RunSeconds(0.75);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  EXPECT_TRUE(GUIManager::ChapterIsPlaying());
}

TEST(TapGate, OnlyTheResetAndTimelineButtonsStayArmedAfterACountedPress) {
  ScreenWorld w;
  ToChapterSelect(w);
  struct Case {
    const char* element;
    bool staysArmed;
  };
  // All five cases share one world, so each pass sets the flag itself before every check and puts
  // chapter select back at the end.
  for (const Case c : {Case{"PlayPause_Button", false}, Case{"Playmode_RewindButton", false},
                       Case{"Options_BackButton", false}, Case{"ChapterSelect_ResetButton", true},
                       Case{"ChapterSelect_TimelineButton", true}}) {
    auto* b = w.Get(c.element).GetComponent<TapGatedButton>();
    ASSERT_TRUE(b) << c.element;
    b->interactable = false;
    // The tap is raised on the callback itself, with no sender and no button under it: a tap
    // anywhere arms the button, not just one on it.
    UserInputController::TouchEventCallback().Raise(nullptr, TouchEventArgs(TouchType::Tap, 0));
    EXPECT_TRUE(b->interactable) << c.element;
    // Swipes never arm a button.
    b->interactable = false;
    UserInputController::TouchEventCallback().Raise(nullptr, TouchEventArgs(TouchType::LeftSwipe, 1));
    EXPECT_FALSE(b->interactable) << c.element;
    // The swipe check left the flag false, and IsPressed needs it true to count as a press.
    b->interactable = true;
    GUIManager::SetCurrentGUIState(GUIState::NoState);  // a screen where no button acts
    b->IsPressed();
    EXPECT_EQ(b->interactable, c.staysArmed) << c.element;
    GUIManager::SetCurrentGUIState(GUIState::ChapterSelect);
  }
}

TEST(TapGate, TheBackButtonLeadsBackFromEveryScreen) {
  struct Case {
    GUIState from;
    GUIState to;
  };
  // Setting the state directly skips the transition, so each case needs a fresh world. From the
  // main menu the same button leads forward to the options, not back.
  for (const Case c : {Case{GUIState::MainMenu, GUIState::Options}, Case{GUIState::ChapterSelect, GUIState::MainMenu},
                       Case{GUIState::Options, GUIState::MainMenu}}) {
    ScreenWorld w;
    w.Settle();
    GUIManager::SetCurrentGUIState(c.from);
    auto* b = w.Get("Options_BackButton").GetComponent<BackMenu_Button>();
    ASSERT_TRUE(b);
    b->interactable = true;
    b->IsPressed();
    w.Settle(3);
    EXPECT_EQ(GUIManager::CurrentGUIState(), c.to) << GUIStateName(c.from);
  }
  // Playmode stands apart from the table because the press does not change the screen: it pauses
  // the chapter and leaves the state as it was.
  ScreenWorld w;
  w.Settle();
  GUIManager::SetCurrentGUIState(GUIState::Playmode);
  GUIManager::SetChapterIsPlaying(true);
  auto* b = w.Get("Options_BackButton").GetComponent<BackMenu_Button>();
  b->interactable = true;
  b->IsPressed();
  EXPECT_FALSE(GUIManager::ChapterIsPlaying());
  EXPECT_FALSE(w.Get("PlayPause_PlayIcon").GetComponent<platform::Animator>()->GetBool("isPlaying"));
  EXPECT_TRUE(w.world.Logged("Back from Playmode"));
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);  // the prompt asks first
}

TEST(TapGate, PlayPauseInPlaymodePausesAndResumes) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto* b = w.Get("PlayPause_Button").GetComponent<PlayPauseButton>();
  ASSERT_TRUE(b);
  // With openedBefore set, the press skips the tutorial and starts the chapter straight away, so
  // Playmode can be asserted right after it.
  b->openedBefore = true;
  b->interactable = true;
  b->IsPressed();
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  w.Settle();
  ASSERT_TRUE(GUIManager::ChapterIsPlaying());
  // The chapter plays at the start, so the presses give pause, play, pause. The flag is set again
  // each time because a counted press clears it. The list ends on paused, so the unarmed press
  // below would show up as playing if it counted.
  for (bool playing : {false, true, false}) {
    b->interactable = true;
    b->IsPressed();
    EXPECT_EQ(GUIManager::ChapterIsPlaying(), playing);
  }
  // Without a tap since the last press nothing happens.
  b->IsPressed();
  EXPECT_FALSE(GUIManager::ChapterIsPlaying());
}

TEST(TapGate, TheTimelineAndResetButtonsActOnlyInChapterSelect) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto* reset = w.Get("ChapterSelect_ResetButton").GetComponent<ChapterReset_Button>();
  // The log line is written even for a press that does not count, so only the missing prompt shows
  // that the press was ignored.
  reset->IsPressed();  // not armed
  EXPECT_TRUE(w.world.Logged("ispressed"));
  EXPECT_FALSE(w.ShownPrompt());
  w.Tap(w.Get("ChapterSelect_ResetButton"));
  EXPECT_EQ(w.ShownPrompt(), PromptIdentifier::CHAPTER_RESET);
  EXPECT_EQ(w.ConfirmPrompts(), std::vector<PromptIdentifier>{PromptIdentifier::CHAPTER_RESET});
  w.Tap(w.Get("ChapterSelect_TimelineButton"));
  EXPECT_TRUE(w.world.Logged("IM PRESSED TIMELINE"));
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Timeline);
}

}  // namespace
}  // namespace qor::test
