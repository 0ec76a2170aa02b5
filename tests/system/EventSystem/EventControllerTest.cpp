/*
 * Plays small chapters from temporary media files and checks which step runs, what is stored and
 * what is signalled. Media are written first, then StartGameplay picks the step for the stored
 * cue. From there a step ends either by its narration while frames run, or at once by an End event
 * that the test raises itself. Among several media on one cue, the last challenge outcome, the
 * last answer or a stored choice decides. Settings written after the fixture is built need a
 * Reload before the start, as the progress maps are already loaded.
 */
#include <gtest/gtest.h>

#include "system/ChallengeSystem/ChallengeInitializer.h"
#include "platform/assets/AssetStore.h"
#include "system/EventSystem/ChapterFixture.h"
#include "system/GUI/PromptSystem.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/BackgroundHelper.h"
#include "system/Misc/MediaPlayerObj.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using nlohmann::json;

namespace {

class EventControllerTest : public ::testing::Test {
 protected:
  test::ChapterFixture f;
  std::vector<PauseState> states;
  // Members are destroyed in reverse order, so the subscription ends before the list it writes to.
  // Keep it declared below `states`.
  platform::Subscription stateSub = EventSystem::PauseStateEvent().Subscribe(
      [this](const void*, const EventSignalStateEventArgs& e) { states.push_back(e.PauseState); });

  // The pointer leads into the step's component and is good only while that step object lives. A
  // step marked for removal stays among the children for a while and is passed over, so null means
  // that no live player has this name.
  const NewMedia* PlayerMedia(const std::string& name) {
    auto* c = EventSystem::Instance();
    for (auto& child : c->gameObject().children())
      if (child->name() == name && !child->pendingDestroy())
        if (auto* p = child->GetComponent<MediaPlayerObj>()) return &p->media;
    return nullptr;
  }
};

TEST_F(EventControllerTest, PlainPartsPlayInCueOrderUntilTheChapterEnds) {
  // A step ends 5 s before its narration does, so a clip of 8 s gives a step of 3 s.
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 8)}});
  f.Media("P1", 1, "Part", {{"narrativeTrackPath", f.Narration("n1", 8)}});
  f.Media("P2", 2, "Part", {{"narrativeTrackPath", f.Narration("n2", 8)}});
  auto& c = f.Controller();
  EventSystem::StartGameplay();
  EXPECT_TRUE(f.w.Logged("Start Gameplay"));
  EXPECT_TRUE(f.w.Logged("Start chapter from: P0 at 0"));
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"P0"});
  EXPECT_EQ(f.cruising, std::vector<bool>{true}) << "cruising is switched on at the start";

  // Each 8-s narration ends its step after 3 s; the next begins in the same call.
  f.w->RunSeconds(3.5);
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"P1"});
  EXPECT_EQ(c.cueID, 1);
  // The key holds story and chapter, both counted from 0, while the media folders count from 1:
  // story 0 is the folder "Story1".
  EXPECT_EQ(f.w.settings->GetInt("lastCueID;0;0", -1), 1);
  EXPECT_FALSE(c.chapterFinished());

  ASSERT_TRUE(f.w->RunUntil([&] { return c.chapterFinished(); }, 10));
  EXPECT_NEAR(f.w->clock().time, 9.1, 0.05) << "three steps of 3 s, each starting the frame after the last";
  EXPECT_TRUE(f.w.Logged("Chapter has ended"));
  EXPECT_TRUE(f.Steps().empty());
  // The maps still store the cue after the highest one.
  EXPECT_EQ(EventController::Progress().lastCueID[0][0], 3);
  EXPECT_EQ(f.w.settings->GetInt("lastCueID;0;0", -1), 3);
  // The whole list is compared, so this also shows that no other pause signal was sent during the
  // chapter.
  EXPECT_EQ(states, std::vector<PauseState>{PauseState::Paused}) << "the chapter end pauses by hand";
  EXPECT_TRUE(AutopauseSystem::IsManuallyPaused());
}

TEST_F(EventControllerTest, TheNextNarrationStartsWhileTheLastFiveSecondsStillPlay) {
  // The step ends at 5 s but its clip sounds until 10 s, so at 5.2 s both narrations are heard.
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 10)}});
  f.Media("P1", 1, "Part", {{"narrativeTrackPath", f.Narration("n1", 10)}});
  f.Controller();
  EventSystem::StartGameplay();
  f.w->RunSeconds(5.2);  // P0 ended at 5 s, P1 started the frame after
  EXPECT_EQ(f.PlayingNarrations(), 2);
}

TEST_F(EventControllerTest, ASingleChallengeRunsAsChallengeButAsAPartNextToAnAlternative) {
  // C0 is alone on its cue and runs as a real challenge. C1 shares cue 1 with C1b and is then just
  // one of two alternatives.
  f.Media("C0", 0, "Challenge", {{"challengeData", {{"type", "KeepPace"}, {"duration", 30}}}});
  f.Media("C1", 1, "Challenge", {{"challengeData", {{"type", "SpeedUp"}}}});
  f.Media("C1b", 1, "Part", {{"challengeOutcome", true}});
  auto& c = f.Controller();
  EventSystem::StartGameplay();
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"ChallengeInitializer"});
  auto* init = c.gameObject().FindChild("ChallengeInitializer")->GetComponent<ChallengeInitializer>();
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->media.name, "C0");
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false})) << "a challenge holds the cruising speed";
  EXPECT_TRUE(f.w.Logged("KeepPace"));

  // The lost challenge selects the alternative with outcome false: the challenge media itself,
  // played as a part.
  f.w->scene().Destroy(&init->gameObject());
  EventSystem::EndChallengeEvent(false, "KeepPace");
  EXPECT_EQ(f.cruising.back(), true);
  EXPECT_TRUE(f.w.Logged("Challenge!"));
  // C1 has no challengeOutcome of its own and counts as false, so the lost challenge leads to it
  // and not to C1b. It gets a player like a part, but its type stays Challenge.
  ASSERT_NE(PlayerMedia("C1"), nullptr);
  EXPECT_EQ(PlayerMedia("C1")->type, MediaType::Challenge);
  EXPECT_EQ(c.currentMediaType, MediaType::Challenge);
}

TEST_F(EventControllerTest, TheSavedProgressOfAPartNamesTheStepThatLedToIt) {
  // None of these media has a narration and no frame is run, so the steps move on only through the
  // events raised below.
  f.Media("P0", 0, "Part");
  f.Media("C1", 1, "Challenge");
  f.Media("P2", 2, "Part");
  f.Media("P3", 3, "Part");
  f.Controller();
  EventSystem::StartGameplay();
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 0), 0);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterMediatype(0, 0), MediaType::Part);

  EventSystem::EndMediaEvent();  // the challenge step saves nothing
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 0), 0);
  EventSystem::EndChallengeEvent(true, "SpeedUp");
  // The saved part jumps from 0 to 2, because the challenge on cue 1 was never saved as a place to
  // return to. The media type saved with it is that of the step before, here the won challenge.
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 0), 2);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterMediatype(0, 0), MediaType::Challenge);
  EXPECT_TRUE(SaveGameManager::GetSavedFocusedChapterPartChallengeOutcome(0, 0));

  EventSystem::EndMediaEvent();  // a part after a part
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 0), 3);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterMediatype(0, 0), MediaType::Part);
}

TEST_F(EventControllerTest, AlternativesFollowTheLastChallengeOutcome) {
  struct Case {
    bool outcome;
    const char* expected;
  };
  for (Case k : {Case{true, "Won"}, Case{false, "Lost"}}) {
    // A world of its own for each case, so the outcome and the stored cue of the first do not
    // reach the second.
    test::ChapterFixture g;
    g.Media("C0", 0, "Challenge");
    g.Media("Lost", 1, "Part", {{"challengeOutcome", false}});
    g.Media("Won", 1, "Part", {{"challengeOutcome", true}});
    g.Media("End", 2, "Part");
    g.Controller();
    EventSystem::StartGameplay();
    EventSystem::EndChallengeEvent(k.outcome, "SpeedUp");
    auto steps = g.Steps();
    // The last child is the new step. The challenge's own object was not removed here and may
    // still stand before it.
    EXPECT_EQ(steps.back(), k.expected) << "outcome " << k.outcome;
    EXPECT_EQ(g.w.settings->GetInt("lastCueID;0;0", -1), 1);
  }
}

TEST_F(EventControllerTest, AnAnswerSelectsTheNextCueAndTheCueAfterFallsBackToStoredChoices) {
  // The question is alone on cue 0 and its three possible sequels share cue 1, told apart by their
  // indicator.
  f.Media("Q0", 0, "StoryChoice", {{"storyChoiceData", {{"question", "Hvad gør du?"}}}});
  f.Media("A1", 1, "Part", {{"indicator", "A"}});
  f.Media("B1", 1, "Part", {{"indicator", "B"}});
  f.Media("C1", 1, "Part", {{"indicator", "C"}});
  f.Media("X2", 2, "Part");
  f.Media("Y2", 2, "Part");
  auto& c = f.Controller();
  EventSystem::StartGameplay();
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"StoryChoiceInitializer"}) << "the question is asked";
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false}));

  EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::C);
  EXPECT_TRUE(f.w.Logged("Story Choice!"));
  EXPECT_EQ(f.Steps().back(), "C1");
  // The answer is stored as a number from 0, so C gives 2, under story 0, chapter 0 and the
  // question's own cue 0.
  EXPECT_EQ(EventController::Progress().choices[0][0][0], 2);
  EXPECT_EQ(f.w.settings->GetInt("choices;0;0;0", -1), 2);
  EXPECT_EQ(c.storyChoiceIndicator, StoryChoiceIndicator::C);

  // Cue 2 follows a part: no stored choice for cue 2, so the first alternative.
  EventSystem::EndMediaEvent();
  EXPECT_EQ(f.Steps().back(), "X2");
}

TEST_F(EventControllerTest, AStoredChoiceSelectsByPositionAndOneOutOfRangeFallsBackToTheFirst) {
  struct Case {
    int stored;
    const char* expected;
    bool warned;
  };
  // Two alternatives allow the positions 0 and 1. The values 5 and -1 miss on either side; both
  // play the first alternative and log one warning.
  for (Case k : {Case{1, "Y1", false}, Case{0, "X1", false}, Case{5, "X1", true}, Case{-1, "X1", true}}) {
    test::ChapterFixture g;
    g.Media("P0", 0, "Part");
    g.Media("X1", 1, "Part");
    g.Media("Y1", 1, "Part");
    // The last number of the key is the cue whose alternative is to be chosen. The value is
    // written after the maps were loaded, so without the Reload below it would go unseen.
    g.w.settings->SetInt("choices;0;0;1", k.stored);
    g.Reload();
    g.Controller();
    EventSystem::StartGameplay();
    EventSystem::EndMediaEvent();  // cue 0 is a part, so cue 1 is chosen by the stored answer
    EXPECT_EQ(g.Steps().back(), k.expected) << "stored " << k.stored;
    EXPECT_EQ(g.w.CountLogsStartingWith("[QOR] Stored choice"), k.warned ? 1 : 0) << "stored " << k.stored;
  }
}

TEST_F(EventControllerTest, NoMatchingAlternativePlaysNothingAndDoesNotAdvance) {
  // Both alternatives ask for a won challenge, while a new run starts out as lost, so neither
  // fits.
  f.Media("Won", 0, "Part", {{"challengeOutcome", true}});
  f.Media("AlsoWon", 0, "Part", {{"challengeOutcome", true}});
  f.Media("P1", 1, "Part");
  auto& c = f.Controller();
  EventSystem::StartGameplay();  // a new app run: branch state is Challenge, lost, A
  EXPECT_TRUE(f.Steps().empty());
  // Time passes to show that the empty cue is not skipped either: P1 would be next, but the cue
  // stays at 0.
  f.w->RunSeconds(2);
  EXPECT_EQ(c.cueID, 0);
  EXPECT_TRUE(f.Steps().empty());
}

TEST_F(EventControllerTest, AResumeInANewAppRunAtAlternativesPlaysTheLostBranch) {
  f.Media("P0", 0, "Part");
  f.Media("Lost", 1, "Part", {{"challengeOutcome", false}});
  f.Media("Won", 1, "Part", {{"challengeOutcome", true}});
  f.w.settings->SetInt("lastCueID;0;0", 1);
  // A starting point of 42 s is stored on purpose: the log line below still says "at 0", so it is
  // not applied to this cue with alternatives.
  f.w.settings->SetFloat("lastStartingPoint;0;0", 42);
  f.Reload();
  f.Controller();
  EventSystem::StartGameplay();
  // "P1" is the cue number here, as no media in this chapter has that name.
  EXPECT_TRUE(f.w.Logged("Start chapter from: P1 at 0"));
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"Lost"});
}

TEST_F(EventControllerTest, ASavedCuePastTheEndRestartsTheChapterAndStoresCueZero) {
  f.Media("P0", 0, "Part");
  // The highest cue is 7, so the stored 9 lies past the end even though the cues between 0 and 7
  // have gaps.
  f.Media("P7", 7, "Part");
  f.w.settings->SetInt("lastCueID;0;0", 9);
  f.w.settings->SetFloat("lastStartingPoint;0;0", 300);
  f.Reload();
  auto& c = f.Controller();
  EventSystem::StartGameplay();
  EXPECT_TRUE(f.w.Logged(
      "[QOR] Saved position P9 is past the end of story 0, chapter 0. Starting the chapter from the beginning."));
  EXPECT_EQ(c.cueID, 0);
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"P0"});
  // Both copies are reset, the maps in memory and the settings, and the starting point of 300 s
  // goes with the cue.
  EXPECT_EQ(EventController::Progress().lastCueID[0][0], 0);
  EXPECT_FLOAT_EQ(EventController::Progress().lastStartingPoint[0][0], 0);
  EXPECT_EQ(f.w.settings->GetInt("lastCueID;0;0", -1), 0);
  EXPECT_FLOAT_EQ(f.w.settings->GetFloat("lastStartingPoint;0;0", -1), 0);
}

TEST_F(EventControllerTest, AChapterWithoutMediaReportsAndPlaysNothing) {
  // Story 1, chapter 2 counted from 0, while Media writes to the first story's first chapter
  // unless told otherwise, so nothing is found for the focused one.
  f.gui->storyInFocusID = 1;
  f.gui->chapterInFocusID = 2;
  f.Media("Elsewhere", 0, "Part");  // story 1 chapter 1, not the focused one
  auto& c = f.Controller();
  EventSystem::StartGameplay();
  EXPECT_TRUE(f.w.Logged("[QOR] No media for P0 in story 1, chapter 2 (0 media loaded). Nothing to play."));
  EXPECT_EQ(c.storyId, 1);
  EXPECT_EQ(c.chapterId, 2);
  EXPECT_TRUE(f.Steps().empty());
  // A chapter with nothing to play does not count as one that has ended, so no finished prompt is
  // on its way.
  EXPECT_FALSE(c.chapterEnding());
}

TEST_F(EventControllerTest, StopRemovesEveryStepObjectAndItsSubscriptions) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 60)}});
  f.Media("P1", 1, "Part");
  auto& c = f.Controller();
  auto& pauseEvent = EventSystem::PauseStateEvent();
  auto& rewindEvent = AudioSystem::RewindCallback();
  // Other listeners are there already, such as this fixture's own, so the counts are compared with
  // those from before the start and not with zero.
  const auto pauseSubs = pauseEvent.SubscriberCount();
  const auto rewindSubs = rewindEvent.SubscriberCount();
  EventSystem::StartGameplay();
  f.w->RunFrames(2);  // the part player starts and subscribes
  EXPECT_EQ(pauseEvent.SubscriberCount(), pauseSubs + 1);
  EXPECT_EQ(rewindEvent.SubscriberCount(), rewindSubs + 1);
  // A stray second step object (e.g. a countdown) goes too.
  c.gameObject().CreateChild("Runtime StoryChoice");

  EventSystem::StopGameplay();
  EXPECT_EQ(states.back(), PauseState::Stopped);
  // The stop signal comes at once, but the step objects and their subscriptions go only when a
  // frame runs.
  f.w->RunFrames(1);
  EXPECT_TRUE(c.gameObject().children().empty());
  EXPECT_EQ(pauseEvent.SubscriberCount(), pauseSubs);
  EXPECT_EQ(rewindEvent.SubscriberCount(), rewindSubs);
  // Longer than the 60 s narration, so a player that had outlived the stop would have ended its
  // step by now and moved the cue.
  f.w->RunSeconds(70);
  EXPECT_EQ(c.cueID, 0) << "nothing ends a step after the stop";
}

TEST_F(EventControllerTest, AStoppedChaptersSoundsDoNotComeBackWithTheNextChapter) {
  // P0's step ends at 5 s and its clip at 10 s, so at 6 s the stop meets two narrations, one of
  // them without a running step.
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 10)}});
  f.Media("P1", 1, "Part", {{"narrativeTrackPath", f.Narration("n1", 60)}});
  f.Controller();
  EventSystem::StartGameplay();
  f.w->RunSeconds(6);  // P1 runs while P0's narration plays its last seconds
  ASSERT_EQ(f.PlayingNarrations(), 2);
  EventSystem::StopGameplay();
  f.w->RunFrames(1);
  EXPECT_EQ(f.PlayingNarrations(), 0);

  EventSystem::StartGameplay();  // resumes at P1
  f.w->RunFrames(2);
  ASSERT_EQ(f.PlayingNarrations(), 1);
  // A resume starts paused narrations again. If P0's source had been kept from the stopped
  // chapter, it would sound here as a second one.
  EventSystem::PauseGameplay(true);
  EventSystem::ResumeGameplay(true);
  EXPECT_EQ(f.PlayingNarrations(), 1) << "only the new chapter's narration plays after a resume";
}

TEST_F(EventControllerTest, TheChapterEndShowsTheChapterFinishedPromptOnceTheAppHasFocus) {
  auto& bg = *f.app.backgroundHelper;
  auto& view = f.w->scene().CreateObject("PromptChoice").AddComponent<PromptChoiceObj>();
  // The prompt texts come from the test content folder, since the fixture's own content root holds
  // just the media that a test writes.
  const platform::AssetStore content({QOR_TEST_CONTENT});
  auto holder = content.Load<PromptHolder>(PromptSystem::Instance().holderPath);
  ASSERT_TRUE(holder);
  PromptSystem::Instance().holder = *holder;
  f.Media("P0", 0, "Part");
  f.Controller();
  EventSystem::StartGameplay();
  // Focus is taken away before the first frame, so the chapter ends in the background and the
  // prompt has to wait.
  bg.appIsInFocus = false;
  f.w->RunSeconds(1);
  EXPECT_FALSE(view.Showing());
  bg.appIsInFocus = true;
  f.w->RunFrames(1);
  ASSERT_TRUE(view.Showing());
  EXPECT_EQ(view.currentData.id, PromptIdentifier::CHAPTER_FINISHED);
  EXPECT_EQ(view.currentData.title, PromptSystem::Instance().GetPromptFromHolder(PromptIdentifier::CHAPTER_FINISHED).title);
  // Declined: the chapter stays paused where it ended.
  view.Declined();
  EXPECT_FALSE(view.Showing());
  EXPECT_TRUE(AutopauseSystem::IsManuallyPaused());
  EXPECT_FALSE(f.w.Logged("Close Chapter"));
}

TEST_F(EventControllerTest, TheFinishedPromptWaitsForFocusAndAStopCancelsIt) {
  auto& bg = *f.app.backgroundHelper;
  f.Media("P0", 0, "Part");
  auto& c = f.Controller();
  EventSystem::StartGameplay();
  bg.appIsInFocus = false;
  f.w->RunFrames(2);  // P0 has no narration: it ends on its first frame
  // Ending and finished are two states: the first holds from the last step until the app has
  // focus, the second once the wait is over.
  EXPECT_TRUE(c.chapterEnding());
  EXPECT_FALSE(c.chapterFinished());
  f.w->RunSeconds(1);
  EXPECT_FALSE(c.chapterFinished()) << "nothing is shown while the app is in the background";
  bg.appIsInFocus = true;
  f.w->RunFrames(1);
  EXPECT_TRUE(c.chapterFinished());

  // Stopped while waiting: the prompt never comes for the stopped chapter.
  EventSystem::StartGameplay();  // past the end: starts again from P0
  bg.appIsInFocus = false;
  f.w->RunFrames(2);
  ASSERT_TRUE(c.chapterEnding());
  EventSystem::StopGameplay();
  bg.appIsInFocus = true;
  f.w->RunFrames(3);
  EXPECT_FALSE(c.chapterFinished());
}

TEST_F(EventControllerTest, PausesByHandSetTheManualMarkAutomaticOnesDoNot) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 60)}});
  f.Controller();
  EventSystem::StartGameplay();
  f.w->RunFrames(1);
  ASSERT_NE(AutopauseSystem::Instance(), nullptr) << "the chapter start creates the automatic pause";

  // The argument says whether the pause was made by hand. Both kinds send the same signals, so
  // only the manual mark tells them apart.
  EventSystem::PauseGameplay(false);
  EXPECT_FALSE(AutopauseSystem::IsManuallyPaused());
  EventSystem::ResumeGameplay(false);
  EventSystem::PauseGameplay(true);
  EXPECT_TRUE(AutopauseSystem::IsManuallyPaused());
  auto* narration = AudioSystem::Instance()->MainNarration();
  ASSERT_NE(narration, nullptr);
  EXPECT_FALSE(narration->isPlaying()) << "the narration is paused";
  EventSystem::ResumeGameplay(true);
  EXPECT_FALSE(AutopauseSystem::IsManuallyPaused());
  EXPECT_TRUE(narration->isPlaying());
  EXPECT_EQ(states, (std::vector<PauseState>{PauseState::Paused, PauseState::Resumed, PauseState::Paused,
                                             PauseState::Resumed}));
}

TEST_F(EventControllerTest, TheAutomaticPauseIsArmed15SecondsAfterAStartAChallengeOrAStoryChoice) {
  // A null `end` stands for the chapter start itself, where StartGameplay does the arming and no
  // event follows.
  struct Case {
    const char* what;
    void (*end)();
  };
  const Case cases[] = {
      {"chapter start", nullptr},
      {"challenge end", [] { EventSystem::EndChallengeEvent(true, "KeepPace"); }},
      {"story-choice end", [] { EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::B); }},
  };
  for (const auto& k : cases) {
    test::ChapterFixture g;
    // A 100 s narration keeps its step running for 95 s, so no step ends by itself during the 15 s
    // that are measured.
    for (int cue = 0; cue < 3; ++cue)
      g.Media("P" + std::to_string(cue), cue, "Part", {{"narrativeTrackPath", g.Narration("n", 100)}});
    g.Controller();
    EventSystem::StartGameplay();
    g.w->RunFrames(1);
    auto* a = AutopauseSystem::Instance();
    ASSERT_NE(a, nullptr);
    if (k.end) {
      // With a delay of 0 the switch takes effect within the two frames below. The pause is
      // therefore known to be off, and it can only come on again through the event raised next.
      AutopauseSystem::SetEnabled(false, 0);  // as a challenge or story choice does at its set-up
      g.w->RunFrames(2);
      ASSERT_FALSE(a->enabled);
      k.end();
    }
    // 14.8 s and then 0.4 s more bracket the limit: still off just before 15 s, on by 15.2 s.
    g.w->RunSeconds(14.8);
    EXPECT_FALSE(a->enabled) << k.what;
    g.w->RunSeconds(0.4);
    EXPECT_TRUE(a->enabled) << k.what;
    EventSystem::StopGameplay();
    g.w->RunFrames(2);
    EXPECT_FALSE(a->enabled) << k.what << ": a stop disarms it";
  }
}

TEST_F(EventControllerTest, GameplayRecordsAccumulateTheChallengeDistance) {
  f.Controller();
  auto setter = EventSystem::EventDataSetter();
  // One record is reused, so the second call still carries the cruising speed of 1.4 and changes
  // only the other two fields.
  EventDataEventArgs a;
  a.EventData.CurrentSpeed = 2.0f;
  a.EventData.TimeDuration = 1.5f;
  a.EventData.CruisingSpeed = 1.4f;
  setter(nullptr, a);
  a.EventData.CurrentSpeed = 1.0f;
  a.EventData.TimeDuration = 1.0f;
  setter(nullptr, a);
  // Each record adds speed times duration: 2.0 × 1.5 + 1.0 × 1.0 = 4.0. The current speed is
  // simply that of the last record.
  EXPECT_FLOAT_EQ(EventSystem::GetChallengeDistanceTotal(), 4.0f);
  EXPECT_FLOAT_EQ(EventSystem::GetCurrentSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(EventSystem::GetLatestCruisingSpeed(), 1.4f);
}

}  // namespace
