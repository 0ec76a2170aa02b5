// The typed story events: each fact is raised once, where it arises, with what a listener
// needs (the media and why it was chosen, the outcome, the pause reason); and the chapter
// that is playing keeps its progress while the interface's focus moves elsewhere.
#include <gtest/gtest.h>

#include "system/EventSystem/ChapterFixture.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;

namespace {

// Records the story events in arrival order, one vector per event type, so a test can drive the
// gameplay calls and then compare whole sequences. The handlers run inside the raising call, which
// is why several tests check a vector without running a frame first.
class StoryEventsTest : public ::testing::Test {
 protected:
  test::ChapterFixture f;
  std::vector<StepStartedEventArgs> steps;
  std::vector<ChallengeStartedEventArgs> challenges;
  std::vector<ChallengeEndedEventArgs> ended;
  std::vector<PauseChangedEventArgs> pauses;
  std::vector<AutopauseMoment> autopause;
  std::vector<ChapterEndedEventArgs> chapterEnds;
  // Declared after the vectors and therefore destroyed before them; the subscribed lambdas capture
  // this and write into those vectors.
  platform::SubscriptionBag subs;

  void SetUp() override {
    subs.Add(StoryEvents::StepStarted().Subscribe([this](const void*, const auto& e) { steps.push_back(e); }));
    subs.Add(
        StoryEvents::ChallengeStarted().Subscribe([this](const void*, const auto& e) { challenges.push_back(e); }));
    subs.Add(StoryEvents::ChallengeEnded().Subscribe([this](const void*, const auto& e) { ended.push_back(e); }));
    subs.Add(StoryEvents::PauseChanged().Subscribe([this](const void*, const auto& e) { pauses.push_back(e); }));
    subs.Add(StoryEvents::Autopause().Subscribe(
        [this](const void*, const AutopauseEventArgs& e) { autopause.push_back(e.moment); }));
    subs.Add(StoryEvents::ChapterEnded().Subscribe([this](const void*, const auto& e) { chapterEnds.push_back(e); }));
  }
};

// Walks one chapter through the three ways a step can be chosen: P0 and C1 stand alone at their
// positions, P2_B follows from the won challenge, and P3_A is taken for want of a stored answer.
TEST_F(StoryEventsTest, EachStepIsAnnouncedWithItsMediaAndWhyItWasChosen) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 5)}});
  f.Media("C1", 1, "Challenge", {{"challengeData", {{"type", "SpeedUp"}, {"duration", 20}}}});
  // The alternative for a lost challenge is registered first, so a selection that simply took the
  // first one would give P2_A and fail the check for P2_B.
  f.Media("P2_A", 2, "Part", {{"challengeOutcome", false}, {"narrativeTrackPath", f.Narration("a", 6)}});
  f.Media("P2_B", 2, "Part", {{"challengeOutcome", true}, {"narrativeTrackPath", f.Narration("b", 6)}});
  // Neither alternative at position 3 names a challenge outcome, which leaves the stored choice to
  // decide between them.
  f.Media("P3_A", 3, "Part", {{"narrativeTrackPath", f.Narration("c", 6)}});
  f.Media("P3_B", 3, "Part", {{"narrativeTrackPath", f.Narration("d", 6)}});
  f.Controller();
  EventDataEventArgs estimate;  // a cruising speed estimated earlier in the run
  estimate.EventData.CruisingSpeed = 1.5f;
  // The setter is called directly with a null sender, before gameplay starts, so that the value is
  // in place when the challenge event reports it as 1.5.
  EventSystem::EventDataSetter()(nullptr, estimate);
  EventSystem::StartGameplay();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].media.name, "P0");
  EXPECT_EQ(steps[0].run, StepRun::Part);
  EXPECT_EQ(steps[0].choice, StepChoice::OnlyMedia);
  EXPECT_EQ(steps[0].alternatives, 1);

  f.w->RunFrames(1);  // a 5-s narration ends its step on the first frame
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].media.name, "C1");
  EXPECT_EQ(steps[1].run, StepRun::Challenge);
  f.w->RunFrames(1);  // the initializer acts on its first frame
  ASSERT_EQ(challenges.size(), 1u);
  EXPECT_EQ(challenges[0].media.name, "C1");
  EXPECT_EQ(challenges[0].type, ChallengeType::SpeedUp);
  EXPECT_FLOAT_EQ(challenges[0].durationS, 20);
  EXPECT_FLOAT_EQ(challenges[0].cruisingSpeedMps, 1.5f);
  ASSERT_NE(challenges[0].challenge, nullptr) << "the running challenge comes with the event";

  EventSystem::EndChallengeEvent(true, "SpeedUp");
  // No frame has run since the challenge was ended, so both the end event and the following step
  // must come from that one call.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].challengeType, "SpeedUp");
  EXPECT_TRUE(ended[0].won);
  ASSERT_EQ(steps.size(), 3u) << "the next step begins in the same call, after the end was told";
  EXPECT_EQ(steps[2].media.name, "P2_B");
  EXPECT_EQ(steps[2].choice, StepChoice::ByChallengeOutcome);
  EXPECT_EQ(steps[2].alternatives, 2);

  // The 6 s narration of P2_B ends its step within this time, while P3_A, begun during it and also
  // 6 s long, is still running; that is why no chapter end is expected.
  f.w->RunSeconds(1.5);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[3].media.name, "P3_A") << "no stored answer: the first alternative";
  EXPECT_EQ(steps[3].choice, StepChoice::ByStoredChoice);
  EXPECT_TRUE(chapterEnds.empty());
}

// Drives each pause path once and compares the complete list, so an extra or missing event fails
// as surely as a wrong reason.
TEST_F(StoryEventsTest, PauseChangesCarryTheirReasonAndTheChapterEndIsAnnouncedOnce) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 7)}});
  f.Controller();
  EventSystem::StartGameplay();
  // The argument selects the reason: true is reported as ByHand, false as Autopause, for pausing
  // and resuming alike.
  EventSystem::PauseGameplay(true);
  EventSystem::ResumeGameplay(true);
  EventSystem::PauseGameplay(false);
  EventSystem::ResumeGameplay(false);
  ASSERT_TRUE(f.w->RunUntil([&] { return !chapterEnds.empty(); }, 10));
  // The chapter has already ended here; the extra second gives a repeated end event time to show
  // up in the count below.
  f.w->RunSeconds(1);
  EventSystem::StopGameplay();

  using PS = PauseState;
  using PR = PauseReason;
  // The chapter's end counts as a pause with its own reason and is never resumed, so the stop
  // follows it directly.
  const std::vector<std::pair<PS, PR>> expected = {{PS::Paused, PR::ByHand},     {PS::Resumed, PR::ByHand},
                                                   {PS::Paused, PR::Autopause},  {PS::Resumed, PR::Autopause},
                                                   {PS::Paused, PR::ChapterEnd}, {PS::Stopped, PR::Stop}};
  // Must abort on a mismatch, because the loop indexes pauses by the expected length.
  ASSERT_EQ(pauses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pauses[i].state, expected[i].first) << i;
    EXPECT_EQ(pauses[i].reason, expected[i].second) << i;
  }
  ASSERT_EQ(chapterEnds.size(), 1u);
  EXPECT_EQ(chapterEnds[0].storyId, 0);
  EXPECT_EQ(chapterEnds[0].chapterId, 0);
}

TEST_F(StoryEventsTest, TheAutomaticPauseTellsWhenThePupilStopsMovesAndWhenAResumeIsDropped) {
  // A narration this long keeps the part running, so the chapter cannot end in the middle of the
  // sequence.
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 120)}});
  f.Controller();
  EventSystem::StartGameplay();
  f.w->RunFrames(1);
  auto* a = AutopauseSystem::Instance();
  ASSERT_NE(a, nullptr);
  // No frames run between these calls, so each resume is still waiting out its voice lead when the
  // next call arrives. The second Pause therefore yields two moments, the cancelled resume and
  // then the new standstill, which makes six moments from five calls.
  a->Pause();
  a->Resume();
  a->Pause();  // still again during the voice lead
  a->Resume();
  AutopauseSystem::SetManuallyPaused(true);  // by hand during the voice lead
  EXPECT_EQ(autopause, (std::vector<AutopauseMoment>{AutopauseMoment::StoodStill, AutopauseMoment::MovesAgain,
                                                     AutopauseMoment::ResumeCancelledStillAgain,
                                                     AutopauseMoment::StoodStill, AutopauseMoment::MovesAgain,
                                                     AutopauseMoment::ResumeCancelledByHand}));
}

// Moves the focus to story 1, chapter 2 while story 0, chapter 0 plays, then checks that a step
// change and a stop both write to the playing chapter only.
TEST_F(StoryEventsTest, BrowsingAnotherChapterWhileOneIsPlayingKeepsTheProgressOnThePlayingChapter) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 6)}});
  // Long enough to be still playing at the stop, so the stop happens in the middle of a part.
  f.Media("P1", 1, "Part", {{"narrativeTrackPath", f.Narration("n1", 60)}});
  f.Media("P2", 2, "Part", {{"narrativeTrackPath", f.Narration("n2", 60)}});
  f.Controller();
  EventSystem::StartGameplay();  // story 0, chapter 0 in focus
  f.gui->storyInFocusID = 1;     // the pupil browses to another story's chapter
  f.gui->chapterInFocusID = 2;
  f.w->RunSeconds(1.5);  // P0 ends, P1 is saved as the part begun
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].storyId, 0);
  EXPECT_EQ(steps[1].chapterId, 0);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 0), 1);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(1, 2), 0) << "nothing is written into the browsed chapter";
  // Serves as a marker: a stop that stamped the focused chapter would overwrite the 99. It has to
  // be set before the stop for that reason.
  SaveGameManager::SetSavedFocusedChapterTimeStamp(1, 2, 159);  // kept as 99 (a minute back)
  EventSystem::StopGameplay();
  EXPECT_FLOAT_EQ(SaveGameManager::GetSavedFocusedChapterTimeStamp(1, 2), 99)
      << "the stop stamps the chapter that was playing";
  EXPECT_EQ(EventController::Progress().lastCueID[0][0], 1);
  // Looks for the key without indexing chapter 2, which would create it; the saved values above
  // are read separately through the save manager.
  EXPECT_EQ(EventController::Progress().lastCueID[1].count(2), 0u);
}

}  // namespace
