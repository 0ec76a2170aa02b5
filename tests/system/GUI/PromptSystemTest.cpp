// The prompt service over the authored screens: the holder's Danish texts, tutorials shown
// once and modal, the fixed handlers, Ask and Warn with their exactly-once callbacks, a fixed
// prompt that arrives while a runtime prompt is open, and entries or a holder that are missing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/PromptSystem.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor::test {
namespace {

// Runs the prompt dialogs in a world built anew for each test or parameter, mostly by taps on the
// view, and reads the result from the dialogs, the GUI state, the saved progress and the log. The
// start tutorial is open as soon as the world exists, so most tests answer it first; left open, it
// would make Ask and Warn refuse. Tests about a running chapter then enter playmode. A tap answers
// a dialog at once, while Settle gives screen changes time to finish before the next check.
struct PromptWorld : ScreenWorld {
  PromptController& prompts() { return PromptSystem::Instance(); }
  PromptChoiceObj& choice() { return *prompts().choiceGUI; }
  PromptWarningObj& warning() { return *prompts().warningGUI; }

  // A tap through the view's touch input, as a finger would make it.
  void Tap(const std::string& name) {
    // The rectangle is looked up for each tap, so a control that has moved is hit where it stands
    // now. Down and up come without a frame between them, and callers check the dialog's answer
    // straight afterwards.
    auto& view = world->Static<platform::View>();
    const platform::Rect r = view.WindowRect(Get(name));
    auto& input = platform::CurrentInput();
    input.TouchDown(r.Center());
    input.TouchUp(r.Center());
  }
  // The title object is found from the view's own object name, so the same helper reads the choice
  // and the warning dialog.
  std::string ShownTitle(PromptView& v) { return Comp<platform::Text>(v.gameObject().name() + "_Title")->text; }
  // The start tutorial of a fresh installation is answered first.
  void DismissStartTutorial() {
    // A failed ASSERT returns from this helper alone, not from the calling test. No Settle is
    // needed before it, since the tutorial is already showing.
    ASSERT_TRUE(warning().Showing());
    ASSERT_EQ(warning().currentData.id, PromptIdentifier::START_TUTORIAL);
    Tap("PromptWarning_Confirm");
    ASSERT_FALSE(prompts().AnyPromptOpen());
    Settle();
  }
  // The chapter's end dialogue on the quiz overlay, for a pupil without a class: each card is
  // answered with its last button ("OK" for a run not kept, "Ikke nu" for a kept one).
  void AnswerChapterEndCards() {
    ASSERT_TRUE(QuizRuntime::IsActive()) << "the chapter's end shows its card";
    // The limit of 4 cards ends the loop if the dialogue stays open; the check after the loop then
    // fails instead of the test hanging.
    for (int cards = 0; QuizRuntime::IsActive() && cards < 4; ++cards) {
      Settle(1);
      ASSERT_FALSE(gui->storyChoiceCardObjs.empty());
      // The face is searched for under the last card, because its name alone would not say which
      // card is meant. That is also why Tap, which takes only a name, is not used here.
      auto* face = platform::FindByName(*gui->storyChoiceCardObjs.back(), "AnswerCard_Face");
      ASSERT_TRUE(face);
      auto& view = world->Static<platform::View>();
      const platform::Rect r = view.WindowRect(*face);
      auto& input = platform::CurrentInput();
      input.TouchDown(r.Center());
      input.TouchUp(r.Center());
      Settle(1);
    }
    EXPECT_FALSE(QuizRuntime::IsActive());
  }
  // Starts from the main menu with no prompt open. Prompts that appear on chapter select are
  // confirmed directly on their view, in a loop because another may follow the one just answered.
  void EnterPlaymode() {
    GUIManager::TransitionMainMenuToChapterSelect();
    // Lets the prompts of chapter select open first; the loop below sees only those already
    // showing.
    Settle();
    while (prompts().AnyPromptOpen()) (warning().Showing() ? static_cast<PromptView&>(warning()) : choice()).Confirmed();
    PromptController::StartChapter();
    Settle();
  }
};

// ---- the authored holder ------------------------------------------------------------------

struct HolderCase {
  PromptIdentifier id;
  PromptType type;
};

// Checks one identifier per parameter, so a failure names the entry concerned and the others still
// run.
class PromptHolderEntry : public ::testing::TestWithParam<HolderCase> {};

TEST_P(PromptHolderEntry, EveryFixedIdentifierHasOneDanishEntryOfItsKind) {
  const auto c = GetParam();
  PromptWorld w;
  // Counts matches instead of stopping at the first: a missing entry leaves 0 and a duplicate
  // gives 2, and both fail.
  int found = 0;
  for (const PromptData& d : w.prompts().holder.prompts) {
    if (d.id != c.id) continue;
    ++found;
    EXPECT_EQ(d.type, c.type);
    EXPECT_FALSE(d.title.empty());
    // A lower bound on the length rejects an empty or stub text while leaving the wording free to
    // change.
    EXPECT_GT(d.description.size(), 20u);
  }
  EXPECT_EQ(found, 1) << PromptIdentifierName(c.id);
}

// An identifier is covered only if it has a row here. PLAYMODE_TUTORIAL is the one tutorial of
// type Choice; the other three are warnings with a single button.
INSTANTIATE_TEST_SUITE_P(
    Authored, PromptHolderEntry,
    ::testing::Values(HolderCase{PromptIdentifier::BACK_FROM_PLAY, PromptType::Choice},
                      HolderCase{PromptIdentifier::RESET_TO_FACTORY, PromptType::Choice},
                      HolderCase{PromptIdentifier::START_TUTORIAL, PromptType::Warning},
                      HolderCase{PromptIdentifier::CHAPTER_SELECT_TUTORIAL, PromptType::Warning},
                      HolderCase{PromptIdentifier::TIMELINE_TUTORIAL, PromptType::Warning},
                      HolderCase{PromptIdentifier::PLAYMODE_TUTORIAL, PromptType::Choice},
                      HolderCase{PromptIdentifier::CHAPTER_RESET, PromptType::Choice},
                      HolderCase{PromptIdentifier::CHAPTER_FINISHED, PromptType::Choice},
                      HolderCase{PromptIdentifier::RESET_BEFORE_PLAYING, PromptType::Choice},
                      HolderCase{PromptIdentifier::P_DECLINED_MOTION_DATA_USE, PromptType::Warning}));

// ---- tutorials ----------------------------------------------------------------------------

TEST(PromptTutorials, TheStartTutorialIsModalAndShownOncePerInstallation) {
  PromptWorld w;
  w.Settle();
  ASSERT_TRUE(w.warning().Showing());
  EXPECT_EQ(w.ShownTitle(w.warning()), w.prompts().GetPromptFromHolder(PromptIdentifier::START_TUTORIAL).title);
  EXPECT_EQ(w.State("PromptWarning_Background"), "Shown");
  EXPECT_GT(w.Comp<platform::FadeGroup>("BlurVolume")->alpha, 0.5f);
  // The screen below takes no touch while the dialog is open.
  w.Tap("ChapterSelect_Title");
  // Neither tap may change the state or close the dialog, which the checks after Settle confirm.
  w.Tap("Options_BackButton");
  w.Settle();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  EXPECT_TRUE(w.warning().Showing());

  w.Tap("PromptWarning_Confirm");
  w.Settle();
  EXPECT_FALSE(w.warning().Showing());
  EXPECT_EQ(w.State("PromptWarning_Background"), "Hidden");
  // A faded-out button that stayed interactable would go on taking touches meant for the screen
  // below.
  EXPECT_FALSE(w.Interactable("PromptWarning_Confirm"));
  EXPECT_LT(w.Comp<platform::FadeGroup>("BlurVolume")->alpha, 0.01f);
  // Confirming has left the tutorial marked as seen, so this request opens nothing. After
  // ResetTutorials the same call shows it again.
  GUIManager::ShowTutorialOnce("START_TUTORIAL");
  EXPECT_FALSE(w.prompts().AnyPromptOpen());

  // A fresh installation sees it again once progress is reset.
  GUIManager::ResetTutorials();
  GUIManager::ShowTutorialOnce("START_TUTORIAL");
  EXPECT_TRUE(w.warning().Showing());
}

TEST(PromptTutorials, ResetToFactoryClearsProgressAndShowsTheTutorialsAgain) {
  PromptWorld w;
  w.DismissStartTutorial();
  w.EnterPlaymode();
  // The ids are read while the chapter is in focus, so later checks ask about the same chapter
  // even if the focus moves.
  const int s = GUIManager::GetStoryIDInFocus();
  const int c = GUIManager::GetChapterIDInFocus();
  // Called directly, this marks the chapter finished without the quiz cards that confirming
  // CHAPTER_FINISHED brings up.
  PromptController::CloseChapter();
  w.Settle();
  ASSERT_TRUE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  // The timeline tutorial has not come up on the way here. It is shown and confirmed so that the
  // key check at the end does not pass merely because the key was never written.
  GUIManager::ShowTutorialOnce("TIMELINE_TUTORIAL");
  w.Tap("PromptWarning_Confirm");
  w.prompts().DisplayPrompt(PromptIdentifier::RESET_TO_FACTORY);
  ASSERT_TRUE(w.choice().Showing());
  // Cancel keeps everything.
  w.Tap("PromptChoice_Cancel");
  EXPECT_TRUE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  w.Settle();
  w.prompts().DisplayPrompt(PromptIdentifier::RESET_TO_FACTORY);
  w.Tap("PromptChoice_Confirm");
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  for (const char* id : {"START_TUTORIAL", "CHAPTER_SELECT_TUTORIAL", "TIMELINE_TUTORIAL"})
    EXPECT_FALSE(w.world.settings->HasKey(GUIManager::TutorialSeenKey(id))) << id;
}

// ---- fixed handlers -----------------------------------------------------------------------

TEST(PromptHandlers, ChapterFinishedDeclinedStaysInPlaymodeConfirmedClosesTheChapter) {
  PromptWorld w;
  w.DismissStartTutorial();
  w.EnterPlaymode();
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  // Setup reads the holder again from holderPath and replaces the entries in memory.
  w.prompts().Setup();  // the authored texts again
  const int s = GUIManager::GetStoryIDInFocus();
  const int c = GUIManager::GetChapterIDInFocus();
  w.prompts().DisplayPrompt(PromptIdentifier::CHAPTER_FINISHED);
  ASSERT_TRUE(w.choice().Showing());
  w.Tap("PromptChoice_Cancel");
  w.Settle();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(s, c));

  // Asking again after a refusal must work. Confirming does not close the chapter yet: the quiz
  // cards come first, and after their answers the close is logged, the chapter saved as finished
  // and chapter select shown.
  w.prompts().DisplayPrompt(PromptIdentifier::CHAPTER_FINISHED);
  w.Tap("PromptChoice_Confirm");
  w.Settle();
  EXPECT_FALSE(w.world.Logged("Close Chapter")) << "the dialogue of the chapter's end comes first";
  w.AnswerChapterEndCards();
  w.Settle();
  EXPECT_TRUE(w.world.Logged("Close Chapter"));
  EXPECT_TRUE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  EXPECT_FALSE(GUIManager::ChapterIsPlaying());
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
}

TEST(PromptHandlers, BackFromPlayDeclinedResumesConfirmedLeavesWithoutFinishing) {
  PromptWorld w;
  w.DismissStartTutorial();
  w.EnterPlaymode();
  w.prompts().Setup();
  const int s = GUIManager::GetStoryIDInFocus();
  const int c = GUIManager::GetChapterIDInFocus();
  // Pausing and clearing the playing flag first gives Cancel something to undo; otherwise the
  // ChapterIsPlaying check could pass without the handler resuming the chapter.
  EventSystem::PauseGameplay(true);
  GUIManager::SetChapterIsPlaying(false);
  w.prompts().DisplayPrompt(PromptIdentifier::BACK_FROM_PLAY);
  w.Tap("PromptChoice_Cancel");
  EXPECT_TRUE(GUIManager::ChapterIsPlaying());
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  w.Settle();

  w.prompts().DisplayPrompt(PromptIdentifier::BACK_FROM_PLAY);
  w.Tap("PromptChoice_Confirm");
  w.Settle();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  // This sets leaving apart from finishing: both end on chapter select, but here nothing is logged
  // as closed or saved as finished.
  EXPECT_FALSE(w.world.Logged("Close Chapter"));
}

TEST(PromptHandlers, ChapterResetForgetsTheFinishedChapterAndResetBeforePlayingStartsIt) {
  PromptWorld w;
  w.DismissStartTutorial();
  w.EnterPlaymode();
  const int s = GUIManager::GetStoryIDInFocus();
  const int c = GUIManager::GetChapterIDInFocus();
  PromptController::CloseChapter();
  w.Settle();
  ASSERT_TRUE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  w.prompts().DisplayPrompt(PromptIdentifier::CHAPTER_RESET);
  w.Tap("PromptChoice_Confirm");
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);

  w.Settle();
  // CHAPTER_RESET has cleared the finished mark, so the chapter is played and closed once more to
  // give RESET_BEFORE_PLAYING a mark to keep on Cancel and clear on Confirm.
  PromptController::StartChapter();
  w.Settle();
  PromptController::CloseChapter();
  w.Settle();
  ASSERT_TRUE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  w.prompts().DisplayPrompt(PromptIdentifier::RESET_BEFORE_PLAYING);
  w.Tap("PromptChoice_Cancel");
  w.Settle();
  EXPECT_TRUE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  w.prompts().DisplayPrompt(PromptIdentifier::RESET_BEFORE_PLAYING);
  // Confirm does two things here: it clears the mark and starts the chapter, whereas CHAPTER_RESET
  // clears it and stays on chapter select.
  w.Tap("PromptChoice_Confirm");
  w.Settle();
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(s, c));
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  EXPECT_TRUE(GUIManager::ChapterIsPlaying());
}

TEST(PromptHandlers, DeclinedMotionDataQuitsOnConfirmOnly) {
  PromptWorld w;
  w.DismissStartTutorial();
  int quits = 0;
  // The hook is replaced by a counter, so confirming does not end the test process and the calls
  // can be counted.
  w.prompts().quitApplication = [&] { ++quits; };
  PromptSystem::DisplayPrompt(PromptIdentifier::P_DECLINED_MOTION_DATA_USE);
  ASSERT_TRUE(w.warning().Showing());
  EXPECT_EQ(quits, 0);
  w.Tap("PromptWarning_Confirm");
  // The dialog is already closed, so this second tap must leave the count at 1.
  w.Tap("PromptWarning_Confirm");
  EXPECT_EQ(quits, 1);
}

// ---- missing entries and holder -----------------------------------------------------------

struct MissingCase {
  PromptIdentifier id;
  bool playing;            // the prompt is asked for in playmode
  GUIState after;          // the screen once it is confirmed
  bool chapterFinished;    // the focused chapter is marked finished afterwards
};

class PromptMissingEntry : public ::testing::TestWithParam<MissingCase> {};

TEST_P(PromptMissingEntry, TheFallbackKeepsItsIdentifierAndItsOwnHandler) {
  const auto c = GetParam();
  PromptWorld w;
  w.DismissStartTutorial();
  if (c.playing) w.EnterPlaymode();
  auto& prompts = w.prompts().holder.prompts;
  // The entry is removed after entering playmode and Setup is not called again, since that would
  // load it back.
  std::erase_if(prompts, [&](const PromptData& d) { return d.id == c.id; });
  const int s = GUIManager::GetStoryIDInFocus();
  const int ch = GUIManager::GetChapterIDInFocus();
  w.prompts().DisplayPrompt(c.id);
  // Without an entry the warning dialog is used even for identifiers authored as Choice, such as
  // CHAPTER_FINISHED. The title is empty, but the identifier is kept, and it selects the handler
  // that runs on confirm.
  ASSERT_TRUE(w.warning().Showing());
  EXPECT_EQ(w.warning().currentData.id, c.id);
  EXPECT_EQ(w.ShownTitle(w.warning()), "");
  w.Tap("PromptWarning_Confirm");
  w.Settle();
  // Only this identifier leads into the quiz cards; the helper would fail for the others because
  // no quiz is active.
  if (c.id == PromptIdentifier::CHAPTER_FINISHED) {
    w.AnswerChapterEndCards();
    w.Settle();
  }
  EXPECT_EQ(GUIManager::CurrentGUIState(), c.after);
  EXPECT_EQ(SaveGameManager::CheckIfChapterIsFinished(s, ch), c.chapterFinished);
}

// The PLAYMODE_TUTORIAL row begins on the main menu and still ends in playmode, which shows that
// its own handler ran. START_TUTORIAL stays where it was.
INSTANTIATE_TEST_SUITE_P(
    Fallback, PromptMissingEntry,
    ::testing::Values(MissingCase{PromptIdentifier::CHAPTER_FINISHED, true, GUIState::ChapterSelect, true},
                      MissingCase{PromptIdentifier::START_TUTORIAL, false, GUIState::MainMenu, false},
                      MissingCase{PromptIdentifier::PLAYMODE_TUTORIAL, false, GUIState::Playmode, false}));

TEST(PromptMissingHolder, AMissingHolderIsLoggedAndCountsAsEmpty) {
  PromptWorld w;
  w.DismissStartTutorial();
  w.prompts().holderPath = "Prompts/Holder/NoSuchHolder";
  // A failed load empties the holder instead of keeping the earlier entries, so the next prompt
  // uses the same fallback as a single missing entry.
  w.prompts().Setup();
  EXPECT_TRUE(w.world.Logged("No PromptHolder was loaded into memory, check resource folder or path"));
  EXPECT_TRUE(w.prompts().holder.prompts.empty());
  PromptSystem::DisplayPrompt(PromptIdentifier::TIMELINE_TUTORIAL);
  ASSERT_TRUE(w.warning().Showing());
  EXPECT_EQ(w.warning().currentData.id, PromptIdentifier::TIMELINE_TUTORIAL);
  w.Tap("PromptWarning_Confirm");
  w.Settle();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
}

// ---- runtime prompts ----------------------------------------------------------------------

TEST(PromptRuntime, AskReportsEachAnswerOnceAndWarnMayHaveNoCallback) {
  PromptWorld w;
  w.DismissStartTutorial();
  std::vector<bool> answers;
  for (bool confirm : {true, false}) {
    ASSERT_TRUE(PromptSystem::Ask("Titel", "Tekst", [&](bool yes) { answers.push_back(yes); }));
    EXPECT_TRUE(PromptSystem::RuntimePromptOpen());
    EXPECT_EQ(w.ShownTitle(w.choice()), "Titel");
    w.Tap(confirm ? "PromptChoice_Confirm" : "PromptChoice_Cancel");
    w.Tap("PromptChoice_Confirm");  // a second press reaches nothing
    // Calling the view directly bypasses touch handling, so the closed prompt itself has to ignore
    // a late answer. In the second round such an answer would add a true after the false.
    w.choice().Confirmed();
    EXPECT_FALSE(PromptSystem::RuntimePromptOpen());
    w.Settle();
  }
  // One value per round, in order; a repeated callback would make the list longer.
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));

  ASSERT_TRUE(PromptSystem::Warn("Sendt", "Dit løb er sendt."));
  EXPECT_EQ(w.ShownTitle(w.warning()), "Sendt");
  w.Tap("PromptWarning_Confirm");
  EXPECT_FALSE(PromptSystem::RuntimePromptOpen());
  EXPECT_FALSE(w.prompts().AnyPromptOpen());
}

TEST(PromptRuntime, TheTouchesOfTheFrameThatAnswersAPromptDoNotReachTheScreenBelow) {
  PromptWorld w;
  w.DismissStartTutorial();
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  ASSERT_TRUE(PromptSystem::Ask("Titel", "Tekst", [](bool) {}));
  w.Tap("PromptChoice_Confirm");
  // The dialog has already closed when this tap arrives, yet no frame has run since, so the story
  // card must not react.
  w.Tap("StoryCard_Button");  // same frame: still meant for the dialog
  w.Settle();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::MainMenu);
  EXPECT_FALSE(w.prompts().AnyPromptOpen());
  // The same tap now opens chapter select, which proves that the card does respond and that the
  // earlier check did not pass on a dead button.
  w.Tap("StoryCard_Button");  // a later frame: the card takes it
  w.Settle();
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
}

// Says how the first prompt is opened: Ask uses the choice dialog, while Warn and the fixed
// timeline tutorial use the warning dialog.
enum class Opener { Ask, Warn, Fixed };

class PromptRefused : public ::testing::TestWithParam<Opener> {};

TEST_P(PromptRefused, AskAndWarnAreRefusedWhileAPromptIsOpen) {
  PromptWorld w;
  w.DismissStartTutorial();
  int firstAnswers = 0;
  switch (GetParam()) {
    case Opener::Ask: ASSERT_TRUE(PromptSystem::Ask("Første", "a", [&](bool) { ++firstAnswers; })); break;
    case Opener::Warn: ASSERT_TRUE(PromptSystem::Warn("Første", "a", [&] { ++firstAnswers; })); break;
    case Opener::Fixed: PromptSystem::DisplayPrompt(PromptIdentifier::TIMELINE_TUTORIAL); break;
  }
  // The cast gives both branches the common base type, so the reference binds to whichever dialog
  // is open.
  PromptView& open = w.choice().Showing() ? static_cast<PromptView&>(w.choice()) : w.warning();
  // A copy, because open refers to the live view and would change along with it if a refused call
  // overwrote the data.
  const PromptData before = open.currentData;
  int refusedAnswers = 0;
  // A refused call returns false and is dropped, not queued: its callback stays silent even after
  // the first prompt is answered, and no further dialog opens then.
  EXPECT_FALSE(PromptSystem::Ask("Anden", "b", [&](bool) { ++refusedAnswers; }));
  EXPECT_FALSE(PromptSystem::Warn("Tredje", "c", [&] { ++refusedAnswers; }));
  EXPECT_EQ(open.currentData.title, before.title);
  EXPECT_EQ(w.ShownTitle(open), before.title);
  open.Confirmed();
  // The fixed prompt was opened without a callback, so its expected count is 0.
  EXPECT_EQ(firstAnswers, GetParam() == Opener::Fixed ? 0 : 1);
  EXPECT_EQ(refusedAnswers, 0);
  EXPECT_FALSE(w.prompts().AnyPromptOpen());
}

INSTANTIATE_TEST_SUITE_P(Open, PromptRefused, ::testing::Values(Opener::Ask, Opener::Warn, Opener::Fixed));

TEST(PromptRuntime, ACallbackMayOpenTheNextPromptAndAThrowingOneIsLogged) {
  PromptWorld w;
  w.DismissStartTutorial();
  bool nextShown = false;
  // Warn is refused while a prompt is open, so nextShown becomes true only if the Ask already
  // counts as closed when its callback runs.
  ASSERT_TRUE(PromptSystem::Ask("Første", "a", [&](bool) { nextShown = PromptSystem::Warn("Anden", "b"); }));
  w.Tap("PromptChoice_Confirm");
  EXPECT_TRUE(nextShown);
  EXPECT_TRUE(w.warning().Showing());
  EXPECT_EQ(w.ShownTitle(w.warning()), "Anden");
  w.Tap("PromptWarning_Confirm");

  // The exception must not escape the tap. It is logged, the prompt still counts as closed, and
  // the Ask at the end is accepted.
  ASSERT_TRUE(PromptSystem::Warn("Fejl", "c", [] { throw std::runtime_error("boom"); }));
  w.Tap("PromptWarning_Confirm");
  EXPECT_TRUE(w.world.Logged("[QOR] Prompt callback failed: boom"));
  EXPECT_FALSE(PromptSystem::RuntimePromptOpen());
  EXPECT_TRUE(PromptSystem::Ask("Igen", "d", [](bool) {}));
}

TEST(PromptRuntime, AFixedPromptOverARuntimePromptWaitsForItsAnswer) {
  PromptWorld w;
  w.DismissStartTutorial();
  int answers = 0;
  // The sum tells the outcomes apart: one yes gives 1, two give 2, and a no adds 100. The later
  // check for 1 therefore means confirmed exactly once.
  ASSERT_TRUE(PromptSystem::Ask("Resultat venter", "Send nu?", [&](bool yes) { answers += yes ? 1 : 100; }));
  PromptSystem::DisplayPrompt(PromptIdentifier::RESET_TO_FACTORY);
  PromptSystem::DisplayPrompt(PromptIdentifier::RESET_TO_FACTORY);  // asked twice, shown once
  EXPECT_EQ(w.ShownTitle(w.choice()), "Resultat venter");
  // Unlike Ask and Warn, a fixed prompt is queued behind an open runtime prompt, and the second
  // request for the same identifier adds no further entry.
  EXPECT_EQ(w.prompts().Queued().size(), 1u);
  EXPECT_TRUE(PromptSystem::RuntimePromptOpen());

  w.Tap("PromptChoice_Confirm");
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(PromptSystem::RuntimePromptOpen());
  // The queued prompt opens within the tap that answered the runtime prompt, with no frame run in
  // between.
  ASSERT_TRUE(w.choice().Showing());
  EXPECT_EQ(w.choice().currentData.id, PromptIdentifier::RESET_TO_FACTORY);
  EXPECT_EQ(w.ShownTitle(w.choice()), w.prompts().GetPromptFromHolder(PromptIdentifier::RESET_TO_FACTORY).title);
  // This answer belongs to the reset prompt, so the runtime callback must not run again and
  // answers stays 1. Cancel also leaves the saved progress alone.
  w.Tap("PromptChoice_Cancel");
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(w.prompts().AnyPromptOpen());
  EXPECT_TRUE(w.prompts().Queued().empty());
}

}  // namespace
}  // namespace qor::test
