// A story-choice step from its question to the branch its answer selects: the question's
// audio, the hand-over to the interface once the app is in the foreground, the countdown and
// its timer, the default answer when time runs out, and what an answer leaves behind (the
// stored choice, the research record, the trace, the automatic pause and the lock screen).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "system/AudioSystem/AudioSystem.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/DataCollection/DataCollection.h"
#include "system/EventSystem/ChapterFixture.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/BackgroundHelper.h"
#include "system/Misc/Configurations.h"
#include "system/StoryChoiceSystem/StoryChoiceInitializer.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

using namespace qor;
using nlohmann::json;

namespace {

// A chapter whose first cue asks "Hvad gør du?" with three answers, each leading to its own
// part; the countdown lasts 10 s.
struct ChoiceChapter {
  ChoiceChapter() {
    f.Media("Q0", 0, "StoryChoice",
            {{"musicTrackPath", f.Narration("q-music", 20)},
             {"narrativeTrackPath", f.Narration("q-voice", 12)},
             {"storyChoiceData",
              {{"question", "Hvad gør du?"},
               {"answers", json::array({{{"answer", "Bliver"}, {"indicator", "A"}},
                                        {{"answer", "Løber"}, {"indicator", "B"}},
                                        {{"answer", "Gemmer mig"}, {"indicator", "C"}}})}}}});
    f.Media("A1", 1, "Part", {{"indicator", "A"}, {"narrativeTrackPath", f.Narration("a1", 60)}});
    f.Media("B1", 1, "Part", {{"indicator", "B"}, {"narrativeTrackPath", f.Narration("b1", 60)}});
    f.Media("C1", 1, "Part", {{"indicator", "C"}, {"narrativeTrackPath", f.Narration("c1", 60)}});
    f.app.configurations->choiceDuration = 10;
    asked = StoryEvents::StoryChoiceAsked().Subscribe(
        [this](const void*, const StoryChoiceAskedEventArgs& e) { questions.push_back(e.question); });
    answered = StoryEvents::StoryChoiceAnswered().Subscribe(
        [this](const void*, const StoryChoiceAnsweredEventArgs& e) { answers.push_back(e); });
  }

  // Plays up to the hand-over of the question (the app in the foreground: 3 s later).
  void ToTheQuestion() {
    f.Controller();
    EventSystem::StartGameplay();
    ASSERT_TRUE(f.w->RunUntil([&] { return !questions.empty(); }, 10));
  }
  // The pupil opens the answer cards: the prompt button's call.
  StoryChoiceRuntime& OpenCards() {
    EventSystem::UserPromptStoryChoice();
    f.w->RunFrames(1);  // the countdown's first frame
    auto* r = StoryChoiceRuntime::Running();
    EXPECT_NE(r, nullptr);
    return *r;
  }
  std::vector<float>& ResearchTimes() { return DataCollection::Instance()->timeSpendOnHV; }

  test::ChapterFixture f;
  std::vector<std::string> questions;
  std::vector<StoryChoiceAnsweredEventArgs> answers;
  platform::Subscription asked, answered;
};

class StoryChoiceTest : public ::testing::Test, public ChoiceChapter {};

TEST_F(StoryChoiceTest, TheQuestionLoopsItsAudioAndReachesTheInterfaceThreeSecondsAfterTheAppIsInFront) {
  f.app.backgroundHelper->appIsInFocus = false;
  f.Controller();
  EventSystem::StartGameplay();
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"StoryChoiceInitializer"});
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false})) << "cruising holds while the pupil chooses";
  f.w->RunFrames(2);
  auto* audio = AudioSystem::Instance();
  int loops = 0;
  for (auto* s : audio->narrativeTrackSources) loops += s->isPlaying() && s->loop ? 1 : 0;
  for (auto* s : audio->musicTrackSources) loops += s->isPlaying() && s->loop ? 1 : 0;
  EXPECT_EQ(loops, 2) << "the question's music and narration loop";

  // In the background the question waits, however long.
  f.w->RunSeconds(30);
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(f.gui->answers.empty());
  f.app.backgroundHelper->appIsInFocus = true;
  f.w->RunSeconds(2.8);
  EXPECT_TRUE(questions.empty()) << "3 s after the return, not before";
  f.w->RunSeconds(0.4);
  ASSERT_EQ(questions, std::vector<std::string>{"Hvad gør du?"});
  EXPECT_EQ(f.gui->question, "Hvad gør du?");
  ASSERT_EQ(f.gui->answers.size(), 3u);
  EXPECT_EQ(f.gui->answers[1].answer, "Løber");
  f.w->RunFrames(1);
  EXPECT_TRUE(f.Steps().empty()) << "the initializer removes itself; the countdown waits for the pupil";
  EXPECT_EQ(StoryChoiceRuntime::Running(), nullptr);
}

TEST_F(StoryChoiceTest, TheTimerEmptiesWithTheCountdownAndTheAnswerGivenRecordsTheSecondsLeft) {
  ToTheQuestion();
  auto& r = OpenCards();
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"Runtime StoryChoice"});
  f.w->RunSeconds(4);
  EXPECT_NEAR(r.Fill(), 0.6, 0.01) << "4 s into a 10-s countdown";
  f.w->RunSeconds(2.8);
  const float left = r.countdownDuration;
  ASSERT_NEAR(left, 3.2, 0.05);

  EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::B);
  ASSERT_EQ(ResearchTimes().size(), 1u);
  EXPECT_FLOAT_EQ(ResearchTimes()[0], left);
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"B1"}) << "the countdown is gone, the answer's branch plays";
  EXPECT_EQ(EventController::Progress().choices[0][0][0], 1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].timedOut);
}

TEST(StoryChoice, EachAnswerSelectsItsOwnBranch) {
  const std::pair<StoryChoiceIndicator, const char*> cases[] = {
      {StoryChoiceIndicator::A, "A1"}, {StoryChoiceIndicator::B, "B1"}, {StoryChoiceIndicator::C, "C1"}};
  for (auto [answer, branch] : cases) {
    ChoiceChapter t;  // a fresh app per answer
    t.ToTheQuestion();
    t.OpenCards();
    t.f.w->RunSeconds(1);
    EventSystem::EndStoryChoiceEvent(answer);
    EXPECT_EQ(t.f.Steps(), std::vector<std::string>{branch}) << StoryChoiceIndicatorName(answer);
    EXPECT_EQ(t.f.w.settings->GetInt("choices;0;0;0", -1), static_cast<int>(answer));
  }
}

TEST_F(StoryChoiceTest, WhenTheTimeRunsOutAIsTakenAndThePupilIsBackInPlaymode) {
  ToTheQuestion();
  GUIManager::TransitionStoryChoicePromptToStoryChoice();
  OpenCards();
  ASSERT_EQ(GUIManager::CurrentGUIState(), GUIState::StoryChoice);
  f.w->RunSeconds(9.5);
  EXPECT_TRUE(answers.empty());
  f.w->RunSeconds(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].answer, StoryChoiceIndicator::A);
  EXPECT_TRUE(answers[0].timedOut);
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"A1"});
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Playmode);
  // The seconds left when it ran out (0 or just below), then 0 as the countdown ends.
  ASSERT_EQ(ResearchTimes().size(), 2u);
  EXPECT_LE(ResearchTimes()[0], 0.0f);
  EXPECT_GT(ResearchTimes()[0], -0.05f);
  EXPECT_EQ(ResearchTimes()[1], 0.0f);
}

TEST(StoryChoice, ACountdownOfNoTimeTakesTheDefaultAtOnceWithoutDividingByIt) {
  for (float configured : {0.0f, -5.0f}) {
    ChoiceChapter t;
    t.f.app.configurations->choiceDuration = configured;
    t.ToTheQuestion();
    // The timer of a countdown of nothing is empty, not a division by 0.
    auto& probe = t.f.w->scene().CreateObject("Probe").AddComponent<StoryChoiceRuntime>();
    probe.configuredDuration = configured;
    probe.countdownDuration = configured;
    EXPECT_EQ(probe.Fill(), 0.0f) << configured;
    t.f.w->scene().DestroyImmediate(&probe.gameObject());

    EventSystem::UserPromptStoryChoice();
    t.f.w->RunFrames(3);
    ASSERT_EQ(t.answers.size(), 1u) << configured;
    EXPECT_TRUE(t.answers[0].timedOut);
    EXPECT_EQ(t.f.Steps(), std::vector<std::string>{"A1"});
    for (float v : t.ResearchTimes()) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST_F(StoryChoiceTest, TheCountdownStartsOnceAndHoldsTheAutomaticPauseWhileThePupilChooses) {
  ToTheQuestion();
  auto& r = OpenCards();
  EventSystem::UserPromptStoryChoice();  // the prompt button pressed twice
  f.w->RunFrames(1);
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"Runtime StoryChoice"});
  EXPECT_EQ(StoryChoiceRuntime::Running(), &r);

  // The pupil stands still to read the cards: the armed automatic pause does not pause.
  std::vector<PauseState> states;
  auto sub = EventSystem::PauseStateEvent().Subscribe(
      [&](const void*, const EventSignalStateEventArgs& e) { states.push_back(e.PauseState); });
  AutopauseSystem::SetEnabled(true, 0);
  auto& accelerometer = f.w->Service<platform::Accelerometer>();
  for (int frame = 0; frame < 30 * 8; ++frame) {
    accelerometer.Push({{0, 0, -1.0f}, 1.0f / 30});
    f.w->Frame(1.0f / 30);
  }
  EXPECT_TRUE(states.empty()) << "no automatic pause while the pupil chooses";
  EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::C);
  EXPECT_EQ(StoryChoiceRuntime::Running(), nullptr);
  // Still standing after the answer: the pause is armed again 15 s later and then pauses.
  for (int frame = 0; frame < 30 * 25 && states.empty(); ++frame) {
    accelerometer.Push({{0, 0, -1.0f}, 1.0f / 30});
    f.w->Frame(1.0f / 30);
  }
  EXPECT_EQ(states, std::vector<PauseState>{PauseState::Paused});
}

TEST_F(StoryChoiceTest, TheAnswerIsNotedInTheRunsTrace) {
  ToTheQuestion();
  OpenCards();
  EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::B);
  ASSERT_TRUE(QorTrace::Running());
  const json batch = json::parse(QorTrace::BatchJson(1, false, 0, QorTrace::EventsHeld(), 0));
  bool noted = false;
  for (const auto& e : batch["events"]) noted = noted || (e[1] == "choice" && e[2] == "P0 B");
  EXPECT_TRUE(noted) << batch.dump();
}

TEST_F(StoryChoiceTest, AStoppedChapterTakesTheQuestionAndTheCountdownWithIt) {
  ToTheQuestion();
  OpenCards();
  EventSystem::StopGameplay();
  f.w->RunSeconds(20);
  EXPECT_TRUE(answers.empty()) << "no default answer for a chapter that was left";
  EXPECT_EQ(StoryChoiceRuntime::Running(), nullptr);
  EXPECT_EQ(EventController::Progress().choices[0][0].count(0), 0u);
}

}  // namespace

namespace {

TEST(StoryChoice, AQuestionWithoutAnswersIsStillAskedAndTheCountdownTakesA) {
  test::ChapterFixture f;
  f.Media("Q0", 0, "StoryChoice", {{"storyChoiceData", {{"question", "Hvad nu?"}}}});
  f.Media("A1", 1, "Part", {{"indicator", "A"}, {"narrativeTrackPath", f.Narration("a1", 60)}});
  f.Media("B1", 1, "Part", {{"indicator", "B"}, {"narrativeTrackPath", f.Narration("b1", 60)}});
  f.app.configurations->choiceDuration = 5;
  f.Controller();
  EventSystem::StartGameplay();
  f.w->RunSeconds(3.5);
  EXPECT_TRUE(f.w.Logged("[QOR] The story choice at P0 has no answers; the countdown will take A when it runs out."));
  EXPECT_EQ(f.gui->question, "Hvad nu?");
  EXPECT_TRUE(f.gui->answers.empty());
  EventSystem::UserPromptStoryChoice();
  f.w->RunSeconds(6);
  EXPECT_EQ(f.Steps(), std::vector<std::string>{"A1"});
}

}  // namespace
