// The screen state machine over the authored screens: each transition's state, its
// immediate and delayed steps, the music it starts, tutorials shown once, and indexes read
// from saved data that do not fit the lists.
#include <gtest/gtest.h>

#include "platform/audio/AudioSource.h"
#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentCreation/ChapterData.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/AudioManager.h"
#include "system/GUI/ChoiceCard.h"
#include "system/GUI/PromptSystem.h"
#include "system/GUI/StoryCard.h"
#include "system/GUI/TimelineMenuController.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor::test {
namespace {

using platform::GameObject;

// Looks for the key with count, which adds nothing to the map. A hit means the theme was
// registered under that name; it does not show that the clip is playing.
bool HasThemeKey(const std::string& key) { return AudioManager::Maps().storiesAudioClipMap.count(key) > 0; }

// The test starts no transition itself: with the world built, the state is already MainMenu. What
// it then follows are the steps still pending at that point.
TEST(GUIManagerSplash, TheSplashHandsOverToTheMainMenuWithTheFirstStoryInFocus) {
  ScreenWorld w;
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  EXPECT_FALSE(w.Get("SplashScreen").activeSelf());
  ASSERT_EQ(w.gui->storyCardButtons.size(), ContentLoaderSystem::StoryList().size());
  // Two cards are needed because index 1 is read further down for the card behind the front one.
  ASSERT_GE(w.gui->storyCardButtons.size(), 2u);
  StoryCard* front = w.gui->storyCardButtons.front();
  EXPECT_EQ(front->storyID, 0);
  // The card and the back button wait a second before they take touches.
  EXPECT_FALSE(w.Interactable(front->storyCardButton->name()));
  // 0.9 s and then 0.2 s more put the two checks at 0.9 and 1.1 s, either side of the one-second
  // delay. The flag is read from this card's own button object, not through a lookup by name.
  w.world->RunSeconds(0.9);
  EXPECT_FALSE(front->storyCardButton->GetComponent<platform::Button>()->interactable);
  w.world->RunSeconds(0.2);
  EXPECT_TRUE(front->storyCardButton->GetComponent<platform::Button>()->interactable);
  EXPECT_TRUE(w.Interactable("Options_BackButton"));
  // Page dot 0 takes the first story's colour and the focus flag; the cards got their own triggers.
  const auto colour = ContentLoaderSystem::StoryList()[0].storyColor;
  EXPECT_EQ(w.gui->storyDots.front()->GetComponent<platform::Image>()->color, colour);
  // The dot shows its focus in two ways, the image colour and an animator flag; both have to be
  // set for story 0.
  EXPECT_TRUE(w.gui->storyDots.front()->GetComponent<platform::Animator>()->GetBool("isStoryInFocus"));
  EXPECT_EQ(front->backgroundImage->GetComponent<platform::Animator>()->CurrentStateName(), "Front");
  EXPECT_EQ(w.gui->storyCardButtons[1]->backgroundImage->GetComponent<platform::Animator>()->CurrentStateName(), "Back");
  EXPECT_EQ(w.State("MainMenu_Title"), "Shown");
  // The chapter card is set up for the saved chapter of story 0, and the theme follows after 0.5 s.
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Title")->text, ContentLoaderSystem::ChapterList()[0].chapterTitle);
  // By now 1.1 s have been run, so the key delayed by 0.5 s has to be in the map.
  EXPECT_TRUE(HasThemeKey("Story0_Theme"));
}

// Whether a tutorial was shown is judged by two traces: the stored flag, which is 1 once it has
// been seen, and the log line written on showing it. The logs are cleared before a repeat, so a
// line found afterwards can come from the latest call alone.
TEST(GUIManagerSplash, TheStartTutorialIsShownOnceAcrossStarts) {
  ScreenWorld w;
  EXPECT_EQ(w.world.settings->GetInt("tutorialSeen;START_TUTORIAL"), 1);
  EXPECT_TRUE(w.world.Logged("[GUI] Tutorial START_TUTORIAL"));
  w.world.logs.clear();
  GUIManager::ShowTutorialOnce("START_TUTORIAL");
  EXPECT_FALSE(w.world.Logged("[GUI] Tutorial START_TUTORIAL"));
  // A tutorial that has not been seen yet still gets its line, so the silence just before comes
  // from the stored flag and not from missing logging.
  GUIManager::ShowTutorialOnce("TIMELINE_TUTORIAL");
  EXPECT_TRUE(w.world.Logged("[GUI] Tutorial TIMELINE_TUTORIAL"));
  GUIManager::ResetTutorials();
  // HasKey is asked instead of GetInt, because a reset has to remove the entries and not merely
  // set them to 0.
  for (const char* id : {"START_TUTORIAL", "CHAPTER_SELECT_TUTORIAL", "TIMELINE_TUTORIAL"})
    EXPECT_FALSE(w.world.settings->HasKey(GUIManager::TutorialSeenKey(id))) << id;
  w.world.logs.clear();
  GUIManager::ShowTutorialOnce("START_TUTORIAL");
  EXPECT_TRUE(w.world.Logged("[GUI] Tutorial START_TUTORIAL"));
}

// savedChapter is the chapter ID written into the save, focused is the index the menu must end up
// with, and warned tells whether the log must mention the replaced value.
struct SavedIndexCase {
  int savedChapter;
  int focused;
  bool warned;
};

class SavedChapterIndex : public ::testing::TestWithParam<SavedIndexCase> {};

// The world has already started with its own save, so the test swaps the chapter record in memory
// and runs the splash transition again, which reads it anew. The edit has to come before that
// call, and the logs are cleared in between so that the start's messages do not count.
TEST_P(SavedChapterIndex, ASavedChapterOutsideTheListFallsBackToTheFirst) {
  const auto c = GetParam();
  ScreenWorld w;
  const int chapters = static_cast<int>(ContentLoaderSystem::ChapterList().size());
  // The exact count matters: cases 2 and 3 lie on the two sides of the list's end only while there
  // are three chapters.
  ASSERT_EQ(chapters, 3);
  auto& saved = SaveGameManager::Instance().savedData;
  // The old records go first, so that the one added below is the single record for story 0.
  saved.savedChapters.clear();
  SavedChapterData record;
  record.storyRef = 0;
  record.chapterID = c.savedChapter;
  saved.savedChapters.push_back(record);
  w.world.logs.clear();
  GUIManager::TransitionSplashToMainMenu();
  EXPECT_EQ(GUIManager::GetChapterIDInFocus(), c.focused);
  bool warned = false;
  // Part of the message is enough here; the wording around it and the number in it may change
  // without breaking the cases.
  for (auto& m : w.world.logs) warned = warned || m.text.find("saved focused chapter") != std::string::npos;
  EXPECT_EQ(warned, c.warned);
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Title")->text,
            ContentLoaderSystem::ChapterList()[static_cast<std::size_t>(c.focused)].chapterTitle);
  // Entering chapter select flags that chapter's bar, which exists.
  GUIManager::TransitionMainMenuToChapterSelect();
  w.world->RunFrames(1);
  // This stops the test before the next line would index past the end of the bars.
  ASSERT_GT(w.gui->chapterBars.size(), static_cast<std::size_t>(c.focused));
  EXPECT_TRUE(w.gui->chapterBars[static_cast<std::size_t>(c.focused)]->GetComponent<platform::Animator>()->GetBool("isChapterFocus"));
}

// With three chapters the valid indexes are 0 to 2. So 2 is kept without a warning, 3 is the first
// one past the end, -1 lies below the start and 40 far beyond it; these last three give chapter 0
// and a warning.
INSTANTIATE_TEST_SUITE_P(Indexes, SavedChapterIndex,
                         ::testing::Values(SavedIndexCase{2, 2, false}, SavedIndexCase{3, 0, true},
                                           SavedIndexCase{-1, 0, true}, SavedIndexCase{40, 0, true}));

TEST(GUIManagerCards, ASavedStoryOutsideTheListStartsTheCarouselAtTheFirstStory) {
  ScreenWorld w(false);
  w.world->RunFrames(1);  // the start sequence loaded the save and built the cards already
  // Set after the frame that loads the save, since a load coming later would overwrite the 9.
  SaveGameManager::Instance().savedData.storyID = 9;
  // The cards of the first build are removed before the second one, so that the parent's children
  // checked at the end come from the call under test.
  for (StoryCard* c : w.gui->storyCardButtons) w.world->scene().DestroyImmediate(&c->gameObject());
  w.world.logs.clear();
  GUIManager::InitializeStoryCardButtons();
  // The count in the expected message is taken from the list, so the test keeps working when
  // stories are added.
  const std::size_t n = ContentLoaderSystem::StoryList().size();
  EXPECT_TRUE(w.world.Logged("[GUI] The saved focused story 9 is outside the " + std::to_string(n) +
                             " stories; story 0 is shown."));
  ASSERT_FALSE(w.gui->storyCardButtons.empty());
  EXPECT_EQ(w.gui->storyCardButtons[0]->storyTitle->GetComponent<platform::Text>()->text,
            ContentLoaderSystem::StoryList()[0].storyName);
  // The first card lies on top: drawn last among the cards.
  auto& parent = w.Get("StoryCardParent");
  EXPECT_EQ(parent.children().back().get(), &w.gui->storyCardButtons[0]->gameObject());
}

// One button is used for all three stories; the focused story ID alone changes. The expected value
// is worked out from the constant, so it follows when more stories are opened: were it 2, story 1
// would be enabled and stories 2 and 3 would stay locked.
TEST(GUIManagerCards, AStoryBeyondTheAvailableOnesKeepsItsCardButtonLocked) {
  ScreenWorld w;
  GameObject* button = w.gui->storyCardButtons.front()->storyCardButton;
  for (int story : {1, 2, 3}) {
    w.gui->storyInFocusID = story;
    // No frame runs between this call and the checks, so with 0 as the last argument the change
    // has to happen inside the call.
    w.gui->ChangeButtonStates({button}, true, 0);
    EXPECT_EQ(button->GetComponent<platform::Button>()->interactable, story < GUIManager::NUMBER_OF_AVAILABLE_STORIES)
        << story;
    // The raycast target follows the request either way.
    EXPECT_TRUE(button->GetComponent<platform::Image>()->raycastTarget);
  }
}

// Each step of the round trip: the transition, the state after it, what is off at once and
// on after a second, what is drawn at once and hidden after its frames.
struct Step {
  // Names the step in the failure output through SCOPED_TRACE, as the checks below are shared by
  // all steps.
  const char* what;
  // A plain function pointer, which takes the static GUIManager methods and lambdas without
  // captures. A step that needs data must reach it through something static.
  void (*run)();
  GUIState state;
  // Checked straight after run, before any frame. A name may also stand in enabledLater:
  // Options_BackButton goes off at the start of a step and comes back on with the new screen.
  std::vector<std::string> disabledNow;
  std::vector<std::string> enabledLater;
  // These must still be drawn after 29 frames and be gone after 30, so an element that is hidden
  // at once does not belong here.
  std::vector<std::string> hiddenLater;
  // Left empty, it skips the animator check.
  std::string animated;  // an element and the state its animator reaches
  std::string animatedState;
};

// The steps form one chain in one world: each starts on the screen the step before it left.
// Moving, adding or dropping a row therefore changes the starting state of the rows after it.
TEST(GUIManagerTransitions, EveryTransitionRunsItsStepsAndItsDelayedSteps) {
  ScreenWorld w;
  w.Settle();
  // Static so that the lambda in the table can use it without a capture; a capturing lambda would
  // not convert to the function pointer in Step.
  static const std::vector<StoryChoiceAnswer> kAnswers{{"Løb mod havnen", StoryChoiceIndicator::A},
                                                        {"Gem dig i kælderen", StoryChoiceIndicator::B}};
  // The route goes from the main menu through chapter select, playmode, story choice and back to
  // end on the timeline. The prompt row keeps the state Playmode; StoryChoice begins with the row
  // after it. The last row lists nothing to be enabled, because the timeline's buttons wait longer
  // than the second allowed here and have their own test.
  const std::vector<Step> steps{
      {"main menu to chapter select", GUIManager::TransitionMainMenuToChapterSelect, GUIState::ChapterSelect,
       {"StoryCard_Button", "Options_BackButton"}, {"PlayPause_Button", "ChapterSelect_TimelineButton", "Options_BackButton"},
       {"MainMenu_Title", "MainMenu_Subtitle"}, "ChapterSelect_Title", "Shown"},
      {"chapter select to playmode", GUIManager::TransitionChapterSelectToPlaymode, GUIState::Playmode,
       {"ChapterSelect_TimelineButton", "ChapterSelect_ResetButton", "Options_BackButton"},
       {"Playmode_RewindButton", "Playmode_ForwardButton", "Options_BackButton"},
       {"ChapterSelect_Info", "ChapterSelect_Description", "ChapterSelect_TimelineButton"}, "Playmode_Status", "Shown"},
      {"story choice prompt", [] { GUIManager::StartStoryChoice(kAnswers, "Hvad gør Maren nu?"); }, GUIState::Playmode,
       {"Playmode_RewindButton", "PlayPause_Button", "Options_BackButton"}, {"Confirmation_Button"}, {},
       "Confirmation_Panel", "Shown"},
      {"prompt to story choice", GUIManager::TransitionStoryChoicePromptToStoryChoice, GUIState::StoryChoice,
       {"Confirmation_Button"}, {}, {"Confirmation_Panel", "Playmode_Status"}, "StoryChoice_Question", "Shown"},
      {"story choice to playmode", GUIManager::TransitionStorychoiceToPlaymode, GUIState::Playmode, {},
       {"Playmode_RewindButton", "PlayPause_Button", "Options_BackButton"}, {}, "StoryChoice_Question", "Hidden"},
      {"playmode to chapter select", GUIManager::TransitionPlaymodeToChapterSelect, GUIState::ChapterSelect,
       {"Playmode_RewindButton", "Options_BackButton"}, {"ChapterSelect_TimelineButton", "Options_BackButton"},
       {"Playmode_Status", "Playmode_TimeText"}, "ChapterSelect_Description", "Shown"},
      {"chapter select to timeline", GUIManager::TransitionFromChapterSelectToTimeline, GUIState::Timeline,
       {"ChapterSelect_TimelineButton", "PlayPause_Button", "Options_BackButton"}, {},
       {"ChapterSelect_Title", "ChapterSelect_Accent"}, "Timeline_Panel", "Shown"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_EQ(GUIManager::CurrentGUIState(), s.state);
    for (auto& n : s.disabledNow) EXPECT_FALSE(w.Interactable(n)) << n << " right after";
    // 29 frames and then one more pin the hiding to the thirtieth frame. The buttons are timed in
    // seconds instead, so a little more time is run before enabledLater is checked.
    w.world->RunFrames(29);
    for (auto& n : s.hiddenLater) EXPECT_TRUE(w.Drawn(n)) << n << " before its 30 frames";
    w.world->RunFrames(1);
    for (auto& n : s.hiddenLater) EXPECT_FALSE(w.Drawn(n)) << n << " after 30 frames";
    w.world->RunSeconds(0.15);  // a second of real time has passed
    for (auto& n : s.enabledLater) EXPECT_TRUE(w.Interactable(n)) << n << " after a second";
    // Lets the animators reach their states and the remaining delayed steps finish, so that none
    // of them runs into the next transition.
    w.Settle();
    if (!s.animated.empty()) {
      EXPECT_EQ(w.State(s.animated), s.animatedState) << s.animated;
    }
  }
}

TEST(GUIManagerTransitions, TheTimelineButtonsWaitFourSeconds) {
  ScreenWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  GUIManager::TransitionFromChapterSelectToTimeline();
  // Checks at 3.9 and 4.1 s enclose the four-second delay. The back button is held back together
  // with the two timeline buttons.
  w.world->RunSeconds(3.9);
  EXPECT_FALSE(w.Interactable("Timeline_PrevButton"));
  EXPECT_FALSE(w.Interactable("Options_BackButton"));
  w.world->RunSeconds(0.2);
  EXPECT_TRUE(w.Interactable("Timeline_PrevButton"));
  EXPECT_TRUE(w.Interactable("Timeline_NextButton"));
  EXPECT_TRUE(w.Interactable("Options_BackButton"));
}

TEST(GUIManagerTransitions, LeavingTheTimelineWaitsItsWholeFramesBeforeChapterSelect) {
  ScreenWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  GUIManager::TransitionFromChapterSelectToTimeline();
  // Longer than the four seconds the timeline's buttons wait, so their enabling is over before the
  // screen is left.
  w.Settle(4.5);
  GUIManager::TransitionFromTimelineToChapterSelect();
  // The wait is read from the timeline column each frame: three whole frames for 2.5.
  ASSERT_TRUE(TimelineMenuController::Instance());
  // Setting the value after the transition has begun still works because of that reading in each
  // frame. After two frames 2 is below 2.5, so the state stays Timeline; the third frame passes it
  // and the state changes.
  TimelineMenuController::Instance()->waitDuration = 2.5f;
  EXPECT_TRUE(w.Drawn("ChapterSelect_Title"));  // shown at once
  w.world->RunFrames(2);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Timeline);
  w.world->RunFrames(1);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  // The panel's 120 frames count from the change of state, not from the call: 3 frames of waiting
  // and 120 more make it disappear on frame 123.
  w.world->RunFrames(119);
  EXPECT_TRUE(w.Drawn("Timeline_Panel"));
  w.world->RunFrames(1);
  EXPECT_FALSE(w.Drawn("Timeline_Panel"));
}

// Opening and closing both change the state, the swipe flag and the buttons at once. The panel
// itself stays drawn for 60 frames after closing, which is why its buttons must already be off
// while it can still be seen.
TEST(GUIManagerTransitions, OptionsComeAndGoOverTheMainMenu) {
  ScreenWorld w;
  w.Settle();
  GUIManager::TransitionToOptionsMenu();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Options);
  EXPECT_FALSE(w.gui->swipeIsAllowed);
  EXPECT_FALSE(w.Interactable(w.gui->storyCardButtons[0]->storyCardButton->name()));
  w.Settle();
  for (const char* n : {"OptionsMenu_EasyButton", "OptionsMenu_MediumButton", "OptionsMenu_HardButton", "Options_BackButton"})
    EXPECT_TRUE(w.Interactable(n)) << n;
  EXPECT_EQ(w.State("OptionsMenu_CreditsLine1"), "Shown");  // the credits' descendants animate too
  EXPECT_EQ(w.State("OptionsClassTile_Image"), "Shown");
  GUIManager::TransitionFromOptionsMenu();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  EXPECT_TRUE(w.gui->swipeIsAllowed);
  EXPECT_FALSE(w.Interactable("OptionsMenu_EasyButton"));
  // Still drawn after 59 frames and gone after the sixtieth.
  w.world->RunFrames(59);
  EXPECT_TRUE(w.Drawn("OptionsMenu_Panel"));
  w.world->RunFrames(1);
  EXPECT_FALSE(w.Drawn("OptionsMenu_Panel"));
  EXPECT_EQ(w.State("OptionsMenu_CreditsLine1"), "Hidden");
}

TEST(GUIManagerTransitions, ChapterSelectStartsTheChapterThemeAndTheStoryClickAndLeavesWithTheMainMenu) {
  ScreenWorld w;
  w.Settle();
  GUIManager::TransitionMainMenuToChapterSelect();
  // Both keys are checked before any frame has run, so the transition itself has to register them.
  // The names carry the story index, and for the theme the chapter index as well.
  EXPECT_TRUE(HasThemeKey("Story0_Chapter0_Theme"));
  EXPECT_TRUE(HasThemeKey("Story0_ThemeClick"));
  EXPECT_EQ(w.world.settings->GetInt("tutorialSeen;CHAPTER_SELECT_TUTORIAL"), 1);
  // Every story-coloured element takes the focused story's colour.
  for (GameObject* o : w.gui->storyColorObjs)
    EXPECT_EQ(o->GetComponent<platform::Image>()->color, ContentLoaderSystem::StoryList()[0].storyColor) << o->name();
  w.Settle();
  GUIManager::TransitionChapterSelectToMainMenu();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  EXPECT_TRUE(w.Drawn("MainMenu_Title"));
  // Going back happens in stages: the main menu title is drawn at once, the bar's focus flag has
  // to be down within two frames, and the chapter title has to be gone after 32 frames in all.
  w.world->RunFrames(2);
  EXPECT_FALSE(w.gui->chapterBars[0]->GetComponent<platform::Animator>()->GetBool("isChapterFocus"));
  w.world->RunFrames(30);
  EXPECT_FALSE(w.Drawn("ChapterSelect_Title"));
  w.Settle();
  // After a return the front card's background rests in "Card", not in "Front" as it does after
  // the splash.
  EXPECT_EQ(w.gui->storyCardButtons[0]->backgroundImage->GetComponent<platform::Animator>()->CurrentStateName(), "Card");
}

// Follows the cards from their creation to their removal. The list storyChoiceCardObjs is emptied
// as soon as the choice ends, while the card objects stay under their parent for about two seconds
// more so that their closing animation can play.
TEST(GUIManagerStoryChoice, TheChosenCardIsMarkedAndAllCardsGoTwoSecondsLater) {
  ScreenWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  GUIManager::TransitionChapterSelectToPlaymode();
  w.Settle();
  const std::vector<StoryChoiceAnswer> answers{{"Hjælp Jens", StoryChoiceIndicator::A},
                                               {"Løb hjem", StoryChoiceIndicator::B},
                                               {"Vent ved kirken", StoryChoiceIndicator::C}};
  GUIManager::StartStoryChoice(answers, "Hvad gør du?");
  w.Settle();
  GUIManager::TransitionStoryChoicePromptToStoryChoice();
  EXPECT_EQ(w.Comp<platform::Text>("StoryChoice_Question")->text, "Hvad gør du?");
  auto& parent = w.Get("ChoiceCardParent");
  ASSERT_EQ(parent.children().size(), 3u);
  ASSERT_EQ(w.gui->storyChoiceCardObjs.size(), 3u);
  std::vector<float> ys;
  for (auto& card : parent.children()) {
    auto* c = card->GetComponent<ChoiceCard>();
    ys.push_back(card->GetComponent<platform::RectTransform>()->anchoredPosition.y);
    // The indicator serves as the index into answers, which relies on A, B and C having the values
    // 0, 1 and 2. A card is thus checked against its own answer whatever its place under the
    // parent.
    EXPECT_EQ(platform::FindByName(*card, "AnswerCard_Text")->GetComponent<platform::Text>()->text,
              answers[static_cast<std::size_t>(c->indicator)].answer);
  }
  // Neighbouring cards lie one kSpacing apart in the order of the parent's children, starting at
  // 0.
  EXPECT_EQ(ys, (std::vector<float>{0, ChoiceCard::kSpacing, 2 * ChoiceCard::kSpacing}));
  w.Settle();
  // Sets the pressed flag directly in place of a touch; the transition takes the chosen card from
  // it.
  parent.children()[1]->GetComponent<ChoiceCard>()->isPressed = true;
  // Both faces are fetched now, because the transition clears the list they are read from.
  GameObject* chosenFace = w.gui->storyChoiceCardObjs[1];
  GameObject* otherFace = w.gui->storyChoiceCardObjs[0];
  GUIManager::TransitionStorychoiceToPlaymode();
  EXPECT_TRUE(w.gui->storyChoiceCardObjs.empty());
  w.world->RunFrames(2);
  EXPECT_EQ(chosenFace->GetComponent<platform::Animator>()->CurrentStateName(), "Chosen");
  EXPECT_EQ(otherFace->GetComponent<platform::Animator>()->CurrentStateName(), "Hidden");
  // Two frames and 1.8 s are still short of two seconds, so all three cards must exist; the
  // further 0.3 s goes past the limit.
  w.world->RunSeconds(1.8);
  EXPECT_EQ(parent.children().size(), 3u);
  w.world->RunSeconds(0.3);
  EXPECT_EQ(parent.children().size(), 0u);
}

// The two calls overlap: off at 0 s, on at 0.5 s. Enabling is delayed, so the button is still off
// right after the second call. The last check, at 1.6 s, comes more than a second after both
// calls, so a leftover of the first must not have switched the button off again.
TEST(GUIManagerPlaymode, RewindDisabledAndEnabledWithinASecondEndsEnabled) {
  ScreenWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  GUIManager::TransitionChapterSelectToPlaymode();
  w.Settle();
  GUIManager::AllowRewind(false);
  EXPECT_FALSE(w.Interactable("Playmode_RewindButton"));
  w.world->RunSeconds(0.5);
  GUIManager::AllowRewind(true);
  EXPECT_FALSE(w.Interactable("Playmode_RewindButton"));
  w.world->RunSeconds(1.1);
  EXPECT_TRUE(w.Interactable("Playmode_RewindButton"));
}

// Setting the flag is followed each time by UpdatePlayButtonAnimators, which passes it on to the
// icons. The first update is made in chapter select, and the playing look must still be there once
// playmode has settled. The two icons use different state names for the same condition.
TEST(GUIManagerPlaymode, ThePlayIconsFollowThePlayingFlag) {
  ScreenWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  GUIManager::SetChapterIsPlaying(true);
  GUIManager::UpdatePlayButtonAnimators();
  GUIManager::TransitionChapterSelectToPlaymode();
  w.Settle();
  EXPECT_EQ(w.State("PlayPause_PlayIcon"), "Pause");
  EXPECT_EQ(w.State("PlayPause_PauseIcon"), "Playing");
  GUIManager::SetChapterIsPlaying(false);
  GUIManager::UpdatePlayButtonAnimators();
  w.Settle();
  EXPECT_EQ(w.State("PlayPause_PlayIcon"), "Play");
  EXPECT_EQ(w.State("PlayPause_PauseIcon"), "Idle");
}

// An index outside the list, below or above, gives a null name, so callers have to check the
// pointer before reading it. The colour has no such signal: it falls back to opaque white.
TEST(GUIManagerStatics, StoryNameAndColourNeverFail) {
  ScreenWorld w;
  ASSERT_NE(GUIManager::GetStoryName(0), nullptr);
  EXPECT_EQ(*GUIManager::GetStoryName(0), ContentLoaderSystem::StoryList()[0].storyName);
  EXPECT_EQ(GUIManager::GetStoryName(-1), nullptr);
  EXPECT_EQ(GUIManager::GetStoryName(99), nullptr);
  EXPECT_EQ(GUIManager::GetStoryColor(99), (platform::Color{1, 1, 1, 1}));
}

TEST(GUIManagerBars, ChapterBarsShowFinishedChaptersAtFullAlpha) {
  ScreenWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  GUIManager::ActivateChapterBar(1);
  EXPECT_FLOAT_EQ(w.gui->chapterBars[1]->GetComponent<platform::Image>()->color.a, 1);
  GUIManager::DeactivateChapterBar(1);
  EXPECT_FLOAT_EQ(w.gui->chapterBars[1]->GetComponent<platform::Image>()->color.a, 0.5f);
  GUIManager::ActivateChapterBar(7);  // no such bar: nothing happens
  // Bar 0 is raised to full alpha first, so that lowering all the bars has something to change.
  GUIManager::ActivateChapterBar(0);
  GUIManager::DeactivateAllChapterBars();
  for (GameObject* bar : w.gui->chapterBars) EXPECT_FLOAT_EQ(bar->GetComponent<platform::Image>()->color.a, 0.5f);
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// Adds 1 for each interface source that is playing and holds this very clip. Clips are compared as
// pointers, so another clip with the same sound would not count.
int GuiSourcesPlaying(const AudioManager::ClipPtr& clip) {
  int n = 0;
  for (const auto* s : AudioSystem::Instance()->guiTrackSources) n += s->isPlaying() && s->clip() == clip;
  return n;
}

TEST(GUIManagerSounds, ATappedButtonPlaysTheInterfaceClick) {
  ScreenWorld w;
  w.Settle();
  // The start tutorial of a fresh installation is answered first (it is modal).
  PromptSystem::Instance().warningGUI->Confirmed();
  w.Settle(3);
  const auto click = AudioSystem::LoadActionAudio(AudioClipTypes::Click);
  ASSERT_TRUE(click);
  // Shows that no click is sounding before the tap, so the 1 found afterwards comes from the tap.
  EXPECT_EQ(GuiSourcesPlaying(click), 0);
  auto& view = w.world->Static<platform::View>();
  const platform::Rect r = view.WindowRect(w.Get("Options_BackButton"));
  auto& input = platform::CurrentInput();
  // Down and up follow each other without a frame between them, so the sound has to start while
  // the touch is handled and not in a later update.
  input.TouchDown(r.Center());
  input.TouchUp(r.Center());
  EXPECT_EQ(GuiSourcesPlaying(click), 1);
  // A button that does not take touches plays nothing.
  w.world->RunSeconds(2);
  // The two seconds before this let the first click run out; otherwise it would still be counted
  // below and hide whether the disabled button stays silent.
  w.Comp<platform::Button>("Options_BackButton")->interactable = false;
  input.TouchDown(r.Center());
  input.TouchUp(r.Center());
  EXPECT_EQ(GuiSourcesPlaying(click), 0);
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// seconds is the chapter's length and may have a fraction, chapterID is the index counted from 0,
// and shown is the whole line as drawn, where the number counts from 1.
struct DurationCase {
  float seconds;
  int chapterID;
  const char* shown;
};

class ChapterCardDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(ChapterCardDuration, TheChapterLineShowsNumberMinutesAndSeconds) {
  ScreenWorld w;
  ChapterData chapter;
  chapter.chapterTitle = "Flugten";
  chapter.chapterDescripton = "Om natten.";
  chapter.chapterDuration = GetParam().seconds;
  // The number in the line comes from this field and not from the chapter passed in, so it has to
  // be set before SetupChapterGUI is called.
  w.gui->chapterInFocusID = GetParam().chapterID;
  w.gui->SetupChapterGUI(chapter);
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Info")->text, GetParam().shown);
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Title")->text, "Flugten");
  EXPECT_EQ(w.Comp<platform::Text>("ChapterSelect_Description")->text, "Om natten.");
}

// 425 s is 7 times 60 plus 5, so index 2 gives "Kapitel 3: 07:05 min.". 59.9 shows that fractions
// are cut off and not rounded up to a minute. 599 and 600 test the leading zero of the minutes, 69
// and 70 that of the seconds, where 9 becomes "09" and 10 stays as it is.
INSTANTIATE_TEST_SUITE_P(Durations, ChapterCardDuration,
                         ::testing::Values(DurationCase{425, 2, "Kapitel 3: 07:05 min."},
                                           DurationCase{59.9f, 0, "Kapitel 1: 00:59 min."},
                                           DurationCase{599, 0, "Kapitel 1: 09:59 min."},
                                           DurationCase{600, 1, "Kapitel 2: 10:00 min."},
                                           DurationCase{69, 0, "Kapitel 1: 01:09 min."},
                                           DurationCase{70, 0, "Kapitel 1: 01:10 min."}));

}  // namespace
}  // namespace qor::test
