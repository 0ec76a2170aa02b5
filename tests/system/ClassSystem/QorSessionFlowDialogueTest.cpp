// The dialogue at a chapter's end, card by card on a recording overlay: the order for pupils
// in a class and without one, the boost quiz's result reaching the package, a run that fails
// validation, a quiz ended early, and cards that cannot be shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/assets/AssetStore.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorScore.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GUI/GUIManager.h"
#include "system/QuizSystem/QuizFixtures.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using A = StoryChoiceIndicator;

namespace {

const std::string kInvitation = "Forbedr dine point ved at svare på 10 spørgsmål om historien.";
const std::string kKept = "Dit løb er gemt.\nMed en klassekode tæller det med i klassens konkurrence.";
const std::string kHelp = "Feltet står under Indstillinger → Min klasse.\nDin lærer har koden.";

// Each test gets a fresh world in which the stub answers for the server and the presenter writes
// down the cards it is told to show. A test plays a chapter, calls Finished, and then alternates
// between answering and letting simulated time run, because the next card comes after a delay and
// not inside SubmitAnswer.
class FlowDialogueTest : public testing::Test {
 protected:
  FlowDialogueTest() {
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    w->services().Set<platform::AssetStore>(
        std::make_unique<platform::AssetStore>(std::vector<std::filesystem::path>{QOR_TEST_CONTENT}, &w->log()));
    ClassSession::SetApi(std::make_unique<StubQorApi>());
    gui = &w->scene().CreateObject("GUIManager").AddComponent<GUIManager>();
    QuizRuntime::SetPresenter(&presenter);
  }
  // Call it before Finished to get the path with the invitation and the quiz; without it the run
  // is kept with a word about the class code.
  static void Join() {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.code = "mp4r";
    d.participantToken = StubQorApi::DevelopmentToken;
    d.className = "7.a";
  }
  // A played chapter: story and chapter in focus, a run of 900 m in 10 minutes.
  void Play(int story, int chapter, float metres = 900, float seconds = 600) {
    gui->storyInFocusID = story;
    gui->chapterInFocusID = chapter;
    QorSessionFlow::OnGameplayStarted();
    // Totals are set directly, so no walking has to be simulated. The defaults give 900 m / 600 s
    // = 1.5 m/s, a pace that passes validation.
    QorRun::SetTotals(metres, metres / 0.7f, seconds);
  }
  // True means the flow has taken over and will call back when it is done; closed counts these
  // calls, so a second one would show.
  bool Finished() {
    return QorSessionFlow::OnChapterFinished([this] { ++closed; });
  }
  // The card on screen is answered, and the pause and the runtime's own step run out.
  void Tap(A answer) {
    ASSERT_TRUE(QuizRuntime::IsActive());
    QuizRuntime::SubmitAnswer(answer);
    run.Wait(QuizRuntime::DelayBeforeNext + 0.01);
    run.Wait(QorSessionFlow::NextDelayS + 0.01);
  }
  // Searches from the newest call backwards, so it gives the latest card even after later calls
  // such as an end. The 6 skips "start "; if no card was started, the result is empty.
  std::string Card() const {
    auto it = std::find_if(presenter.calls.rbegin(), presenter.calls.rend(),
                           [](const std::string& c) { return c.rfind("start ", 0) == 0; });
    return it == presenter.calls.rend() ? "" : it->substr(6);
  }
  // Answers `right` questions of the boost quiz correctly and the rest wrongly.
  int AnswerBoostQuiz(int right) {
    int asked = 0;
    // A card is a quiz with one question, so a size above 1 tells the boost quiz apart. The loop
    // stops when that quiz ends and cannot go on to answer the summary card.
    while (QuizRuntime::IsActive() && QuizRuntime::Instance()->questions().size() > 1) {
      const QuizRuntime* q = QuizRuntime::Instance();
      const A correct = q->questions()[static_cast<std::size_t>(q->index())].correct;
      // Any answer other than the correct one will do as the wrong one: A, or B where A is
      // correct. Each question takes two submits, this one and the continue after the feedback.
      QuizRuntime::SubmitAnswer(asked < right ? correct : (correct == A::A ? A::B : A::A));
      run.Wait(QuizRuntime::DelayBeforeFeedback + 0.01);
      QuizRuntime::SubmitAnswer(A::A);  // continue
      run.Wait(QuizRuntime::DelayBeforeNext + 0.01);
      ++asked;
    }
    run.Wait(QorSessionFlow::NextDelayS + 0.01);
    return asked;
  }

  test::RunWorld run;
  // Refers into run, so it must be declared after it.
  test::TestWorld& w = run.w;
  GUIManager* gui = nullptr;
  test::RecordingPresenter presenter;
  int closed = 0;
};

}  // namespace

TEST_F(FlowDialogueTest, APupilInAClassIsInvitedQuizzedShownTheSummaryAndTheServersAnswer) {
  Join();
  Play(0, 1);
  // Read while the run is open, as the id later finds its file in the queue.
  const std::string id = QorRun::SessionId();
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Card(), kInvitation);
  EXPECT_EQ(presenter.answers.size(), 1u);
  EXPECT_EQ(presenter.answers[0].answer, "Start");
  EXPECT_TRUE(QorRun::IsActive()) << "the run records until the quiz is done";
  QuizRuntime::SubmitAnswer(A::A);
  // Tap is not used here: it would also wait NextDelayS, and the check is that the quiz comes
  // without that pause.
  run.Wait(QuizRuntime::DelayBeforeNext + 0.01);
  EXPECT_EQ(presenter.calls.back().rfind("counter ", 0), 0u) << "the boost quiz follows at once";
  EXPECT_NE(std::find(presenter.calls.begin(), presenter.calls.end(), "end hold"), presenter.calls.end());
  const int asked = AnswerBoostQuiz(3);
  ASSERT_GE(asked, 4);
  EXPECT_GT(w.CountLogsStartingWith("[QOR] Quiz: qor-1807 ch. 2/3"), 0);

  // The summary with its submit button; the run is ended and waits in the queue.
  EXPECT_FALSE(QorRun::IsActive());
  EXPECT_EQ(SessionQueue::Count(), 1);
  // Takes the package out to look at it. It has to be back before the submit tap, or the later
  // count of 0 would prove nothing.
  auto queued = SessionQueue::Take(SessionQueue::PathFor(id));
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->package.quiz.correct, 3);
  EXPECT_EQ(queued->package.quiz.total, asked);
  EXPECT_FLOAT_EQ(static_cast<float>(queued->package.score.quiz_factor), static_cast<float>(QorScore::QuizFactor(3, asked)));
  EXPECT_TRUE(queued->package.session.chapter_completed);
  EXPECT_EQ(Card(), QorSessionFlow::Summary(queued->package));
  ASSERT_EQ(presenter.answers.size(), 1u);
  EXPECT_EQ(presenter.answers[0].answer, "Indsend til klassekonkurrencen");
  SessionQueue::Enqueue(queued->package);  // back where the flow left it

  Tap(A::A);
  w->RunSeconds(2);  // the stub answers after 0.8 s
  EXPECT_EQ(SessionQueue::Count(), 0);
  const std::string answer = Card();
  EXPECT_FALSE(answer.empty());
  EXPECT_NE(answer, QorSessionFlow::Summary(queued->package));
  // The wording of the answer is not fixed here, just that the card and the log carry the same
  // text.
  EXPECT_TRUE(w.Logged("[QOR] " + answer));
  EXPECT_EQ(closed, 0);
  Tap(A::A);
  EXPECT_EQ(presenter.calls.back(), "end") << "the last card releases the overlay";
  EXPECT_EQ(closed, 1);
  w->RunSeconds(5);
  EXPECT_EQ(closed, 1);
}

struct UnjoinedCase {
  A answer;
  bool help;
};

class FlowUnjoined : public FlowDialogueTest, public testing::WithParamInterface<UnjoinedCase> {};

TEST_P(FlowUnjoined, APupilWithoutAClassKeepsTheRunAndMayReadHowToJoin) {
  Play(1, 0);
  ASSERT_TRUE(Finished());
  EXPECT_FALSE(QorRun::IsActive());
  EXPECT_EQ(SessionQueue::Count(), 1);
  EXPECT_EQ(Card(), kKept);
  ASSERT_EQ(presenter.answers.size(), 2u);
  EXPECT_EQ(presenter.answers[0].answer, "Hvor finder jeg den?");
  EXPECT_EQ(presenter.answers[1].answer, "Ikke nu");
  Tap(GetParam().answer);
  if (GetParam().help) {
    EXPECT_EQ(Card(), kHelp);
    EXPECT_EQ(closed, 0);
    Tap(A::A);
  }
  // A further pause would let an unwanted extra card appear before the starts are counted: 2 with
  // the help card, 1 without.
  run.Wait(QorSessionFlow::NextDelayS + 0.01);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(std::count_if(presenter.calls.begin(), presenter.calls.end(),
                          [](const std::string& c) { return c.rfind("start ", 0) == 0; }),
            GetParam().help ? 2 : 1);
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Quiz:"), 0) << "no boost quiz without a class";
}

INSTANTIATE_TEST_SUITE_P(Answers, FlowUnjoined, testing::Values(UnjoinedCase{A::A, true}, UnjoinedCase{A::B, false}));

TEST_F(FlowDialogueTest, NoRunMeansNothingToUploadAndTheCallerClosesAtOnce) {
  EXPECT_FALSE(Finished());
  EXPECT_TRUE(w.Logged("[QOR] Chapter finished, but no run was recorded. Nothing to upload."));
  EXPECT_TRUE(presenter.calls.empty());
  // After false the flow must not call back later, or the chapter would be closed twice.
  run.Wait(2);
  EXPECT_EQ(closed, 0);
}

TEST_F(FlowDialogueTest, ARunFailingValidationShowsTheSummaryAndTheMessageWithOK) {
  Join();
  Play(0, 0, 9000, 600);  // 15 m/s
  ASSERT_TRUE(Finished());
  Tap(A::A);
  AnswerBoostQuiz(2);
  const std::string card = Card();
  // The blank line parts the summary from the validation message on the same card.
  EXPECT_NE(card.find("\n\n"), std::string::npos);
  EXPECT_EQ(card.rfind("9,0 km", 0), 0u) << card;
  ASSERT_EQ(presenter.answers.size(), 1u);
  EXPECT_EQ(presenter.answers[0].answer, "OK");
  EXPECT_EQ(SessionQueue::Count(), 0);
  Tap(A::A);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(SessionQueue::Count(), 0) << "nothing is queued or uploaded";
}

TEST_F(FlowDialogueTest, AQuizEndedEarlyEndsTheFlowAsAQuizWithTheAnswersGivenSoFar) {
  Join();
  Play(0, 2);
  const std::string id = QorRun::SessionId();
  ASSERT_TRUE(Finished());
  Tap(A::A);
  ASSERT_TRUE(QuizRuntime::IsActive());
  // Taken before EndNow, while the runtime still has the quiz. The package's total is all
  // questions and not the two answered, so leaving early cannot shrink it.
  const int total = static_cast<int>(QuizRuntime::Instance()->questions().size());
  for (int i = 0; i < 2; ++i) {
    const QuizRuntime* q = QuizRuntime::Instance();
    QuizRuntime::SubmitAnswer(q->questions()[static_cast<std::size_t>(q->index())].correct);
    run.Wait(QuizRuntime::DelayBeforeFeedback + 0.01);
    QuizRuntime::SubmitAnswer(A::A);
    run.Wait(QuizRuntime::DelayBeforeNext + 0.01);
  }
  QuizRuntime::EndNow();
  run.Wait(QorSessionFlow::NextDelayS + 0.01);
  EXPECT_FALSE(QorRun::IsActive()) << "the run does not stay active";
  auto queued = SessionQueue::Take(SessionQueue::PathFor(id));
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->package.quiz.correct, 2);
  EXPECT_EQ(queued->package.quiz.total, total);
  EXPECT_EQ(Card(), QorSessionFlow::Summary(queued->package));
}

TEST_F(FlowDialogueTest, CardsThatCannotBeShownDoNotStrandTheChapter) {
  Join();
  Play(0, 0);
  // Set after Play and left set, so each card from the invitation on fails to start. The flow
  // still returns true and must itself run on to the callback, or the chapter would stay open.
  presenter.failStart = "no overlay";
  ASSERT_TRUE(Finished());
  w->RunSeconds(3);  // the upload's answer and the close pause
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(QorRun::IsActive());
  EXPECT_TRUE(w.Logged("[QOR] A card of the chapter's end could not be shown: " + kInvitation));
}
