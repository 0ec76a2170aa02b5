// The quiz runtime: the presenter calls in their order, counting, the delays in real time,
// taps dropped while a step waits, feedback on and off, the result line and callback, refused
// starts, abort, and the hold of the overlay for a chained quiz.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "platform/scene/GameObject.h"
#include "platform/text/Format.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/QorScore.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/QuizSystem/QuizFeedbackPhrases.h"
#include "system/QuizSystem/QuizFixtures.h"
#include "system/QuizSystem/QuizRuntime.h"

using namespace qor;
using qor::test::Questions;
using qor::test::RecordingPresenter;
using A = StoryChoiceIndicator;

namespace {

// Passed to each start but never checked: RecordingPresenter ignores the colour.
constexpr platform::Color kBlue{0.14f, 0.3f, 0.52f, 1};

class QuizRuntimeTest : public testing::Test {
 protected:
  // The runtime gets a plain pointer to the fixture's own presenter, so each test begins with an
  // empty call list.
  QuizRuntimeTest() { QuizRuntime::SetPresenter(&presenter); }

  // Counts the calls as well as keeping the last result, so a test can tell no callback, one and a
  // repeated one apart. The callback holds this and must not outlive the fixture.
  QuizRuntime::Finished Record() {
    return [this](int correct, int total) {
      ++calls;
      result = {correct, total};
    };
  }
  // Real time passes in one frame of `seconds`.
  void Wait(double seconds) { w->Frame(static_cast<float>(seconds)); }
  // Needs a running quiz with a question left. The index moves on at the tap, not when the next
  // card shows, so between the two this already gives the next question.
  static const QuizQuestion& Current() {
    const QuizRuntime* q = QuizRuntime::Instance();
    return q->questions()[static_cast<std::size_t>(q->index())];
  }
  static A Right() { return Current().correct; }
  // Picks A unless A is right, then B, so the result always differs from the right answer: for C
  // it gives A.
  static A Wrong() { return Right() == A::A ? A::B : A::A; }
  // One answer with feedback on: tap, the feedback card, continue, the next card.
  void AnswerWithFeedback(A tapped) {
    // The same call means two things: first an answer, then, once the feedback card is up, a
    // continue whose letter does not count. Each wait overshoots its delay by 0.01 s; without the
    // first one the second tap would be dropped and the quiz would stay on the feedback card.
    QuizRuntime::SubmitAnswer(tapped);
    Wait(QuizRuntime::DelayBeforeFeedback + 0.01);
    QuizRuntime::SubmitAnswer(A::A);
    Wait(QuizRuntime::DelayBeforeNext + 0.01);
  }

  test::TestWorld w;
  RecordingPresenter presenter;
  int calls = 0;
  // Empty until the first callback, so a comparison with a pair also fails when none came.
  std::optional<std::pair<int, int>> result;
};

}  // namespace

TEST_F(QuizRuntimeTest, AOneQuestionMessageWithoutFeedbackCallsBackAQuarterSecondAfterTheTap) {
  const struct {
    A tapped;
    std::pair<int, int> expected;
  } rows[] = {{A::A, {1, 1}}, {A::B, {0, 1}}};
  // Both rows share the fixture, so the counter and the call list are reset. The result is not,
  // but the rows expect different pairs, so a leftover {1, 1} would fail the second.
  for (const auto& r : rows) {
    calls = 0;
    presenter.calls.clear();
    QuizRuntime::StartQuiz({QuizQuestion("Klar?", A::A, {"Ja", "Nej"})}, kBlue, "", Record(), false);
    QuizRuntime::SubmitAnswer(r.tapped);
    // 0.2 s is short of the quarter second and 0.2 + 0.1 = 0.3 s is past it, which brackets the
    // delay from both sides.
    Wait(0.2);
    EXPECT_EQ(calls, 0) << "called back before the delay";
    Wait(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, r.expected);
    EXPECT_FALSE(QuizRuntime::IsActive());
    // The first empty counter belongs to the start, where "1/1" is left out, and the second clears
    // the counter at the end.
    EXPECT_EQ(presenter.calls, (std::vector<std::string>{"start Klar?", "counter ", "counter ", "end"}))
        << "a single question shows no counter and no feedback card";
  }
}

TEST_F(QuizRuntimeTest, TenRightAnswersWithFeedbackRunTheCounterAndEndWithFactorTwo) {
  QuizRuntime::StartQuiz(Questions("q", 10, "story", {1}), kBlue, "1807", Record());
  EXPECT_TRUE(w.Logged("[Quiz] Start -- 1807, 10 questions."));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(QuizRuntime::IsActive()) << i;
    // Progress counts from 1 and is read before the tap, while the index still points at the
    // question on the card.
    EXPECT_EQ(QuizRuntime::Progress(), "1807 " + std::to_string(i + 1) + "/10");
    AnswerWithFeedback(Right());
  }
  std::vector<std::string> counters;
  for (int i = 1; i <= 10; ++i) counters.push_back(std::to_string(i) + "/10");
  // The end of the quiz clears the counter, which makes eleven calls for ten questions.
  counters.push_back("");
  EXPECT_EQ(presenter.counters, counters);
  ASSERT_EQ(presenter.feedback.size(), 10u);
  // The whole line must equal a phrase from the pool, so nothing may be appended after a right
  // answer.
  for (const auto& line : presenter.feedback)
    EXPECT_NE(std::find(std::begin(QuizFeedbackPhrases::Correct), std::end(QuizFeedbackPhrases::Correct), line),
              std::end(QuizFeedbackPhrases::Correct))
        << line;
  EXPECT_EQ(QuizRuntime::LastResult(), "1807: 10/10 rigtige, multiplikator 2.00");
  EXPECT_TRUE(w.Logged("[Quiz] Finished -- 1807: 10/10 rigtige, multiplikator 2.00"));
  // The two lines taken off are the start and the finish, leaving ten from the answers.
  EXPECT_EQ(w.CountLogsStartingWith("[Quiz] ") - 2, 10) << "one line per answer";
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result, (std::pair<int, int>{10, 10}));
  EXPECT_EQ(presenter.calls.back(), "end");
  EXPECT_EQ(QuizRuntime::Progress(), "");
  // The runner object is only required to be gone after one more frame, not in the frame that
  // finishes the quiz.
  w->RunFrames(1);
  EXPECT_EQ(w->scene().Find(QuizRuntime::RunnerName), nullptr) << "the runner object stays";
}

TEST_F(QuizRuntimeTest, TheCallsComeInTheirOrderAndAWrongAnswerShowsTheRightOne) {
  // The right answers sit at C and B, so a runtime that took A as right would fail here, which the
  // sets from Questions, all with A right, cannot show.
  std::vector<QuizQuestion> qs = {QuizQuestion("story", "Første?", A::C, {"x", "y", "Rigtigt 1", "z"}),
                                  QuizQuestion("story", "Anden?", A::B, {"p", "Rigtigt 2", "q", "r"})};
  QuizRuntime::StartQuiz(qs, kBlue, "1943", Record());
  AnswerWithFeedback(A::A);  // wrong
  AnswerWithFeedback(A::B);  // right
  ASSERT_EQ(presenter.calls.size(), 8u);
  EXPECT_EQ(presenter.calls[0], "start Første?");
  EXPECT_EQ(presenter.calls[1], "counter 1/2");
  // rfind with position 0 matches only at the start, so this is a prefix test; the phrase after it
  // is random.
  EXPECT_EQ(presenter.calls[2].rfind("feedback ", 0), 0u);
  EXPECT_EQ(presenter.calls[3], "question Anden?");
  EXPECT_EQ(presenter.calls[4], "counter 2/2");
  EXPECT_EQ(presenter.calls[5].rfind("feedback ", 0), 0u);
  EXPECT_EQ(presenter.calls[6], "counter ");
  EXPECT_EQ(presenter.calls[7], "end");

  const std::string& wrong = presenter.feedback[0];
  const std::string suffix = "\n\nDet rigtige svar: Rigtigt 1";
  // Must stop the test on failure: the sizes are unsigned, and a shorter line would make the
  // subtraction below wrap round.
  ASSERT_GT(wrong.size(), suffix.size());
  EXPECT_EQ(wrong.substr(wrong.size() - suffix.size()), suffix);
  const std::string phrase = wrong.substr(0, wrong.size() - suffix.size());
  EXPECT_NE(std::find(std::begin(QuizFeedbackPhrases::Wrong), std::end(QuizFeedbackPhrases::Wrong), phrase),
            std::end(QuizFeedbackPhrases::Wrong))
      << phrase;
  EXPECT_EQ(presenter.feedback[1].find("Det rigtige svar"), std::string::npos);
  EXPECT_TRUE(w.Logged("[Quiz] 1/2 -- svar A forkert (korrekt: C)"));
  EXPECT_TRUE(w.Logged("[Quiz] 2/2 -- svar B RIGTIGT"));
  EXPECT_EQ(result, (std::pair<int, int>{1, 2}));
  EXPECT_EQ(QuizRuntime::LastResult(), "1943: 1/2 rigtige, multiplikator 1.10");
}

TEST_F(QuizRuntimeTest, TapsWhileAStepWaitsAreDroppedAndTheContinueIsNoAnswer) {
  QuizRuntime::StartQuiz(Questions("q", 3, "story", {1}), kBlue, "1807", Record());
  QuizRuntime::SubmitAnswer(Right());
  // The index is already 1 here, so Right() names the second question's answer. If this tap were
  // taken, the count would become 2.
  QuizRuntime::SubmitAnswer(Right());  // a second quick tap
  Wait(0.1);
  QuizRuntime::SubmitAnswer(A::A);  // during the delay before the feedback card
  EXPECT_EQ(QuizRuntime::Instance()->correctCount(), 1);
  EXPECT_EQ(QuizRuntime::Instance()->index(), 1);
  // Together with the 0.1 s above this passes the feedback delay, so the card is up and the next
  // tap is a continue.
  Wait(0.3);
  ASSERT_TRUE(QuizRuntime::Instance()->awaitingContinue());
  QuizRuntime::SubmitAnswer(A::A);  // continue
  QuizRuntime::SubmitAnswer(A::A);  // a tap during the delay before the next card
  Wait(0.3);
  EXPECT_EQ(QuizRuntime::Instance()->index(), 1) << "the continue or the tap after it was taken as an answer";
  EXPECT_EQ(QuizRuntime::Instance()->correctCount(), 1);
  EXPECT_TRUE(QuizRuntime::Instance()->acceptingAnswer());
  // The two wrong answers use up the remaining questions, so the final 1 of 3 shows that none of
  // the extra taps was counted.
  AnswerWithFeedback(Wrong());
  AnswerWithFeedback(Wrong());
  EXPECT_EQ(result, (std::pair<int, int>{1, 3}));
}

TEST_F(QuizRuntimeTest, TheDelaysRunInRealTimeWhileGameTimeIsStopped) {
  // With a time scale of 0 a delay measured in game time would never run out, and the callback
  // would not come.
  w->clock().timeScale = 0;
  QuizRuntime::StartQuiz({QuizQuestion("Klar?", A::A, {"Ja"})}, kBlue, "", Record(), false);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(0.3);
  EXPECT_EQ(result, (std::pair<int, int>{1, 1}));
}

TEST_F(QuizRuntimeTest, ASecondStartAndAStartWithoutQuestionsAreRefusedWithoutACallback) {
  int refusedCalls = 0;
  // A callback of its own for the refused starts, so that a call from them cannot be mistaken for
  // one from the running quiz.
  auto refused = [&](int, int) { ++refusedCalls; };
  QuizRuntime::StartQuiz({}, kBlue, "1807", refused);
  EXPECT_TRUE(w.Logged("[Quiz] No questions to show."));
  EXPECT_FALSE(QuizRuntime::IsActive());

  QuizRuntime::StartQuiz(Questions("first", 1, "story", {1}), kBlue, "1807", Record(), false);
  QuizRuntime::StartQuiz(Questions("second", 1, "story", {1}), kBlue, "1807", refused, false);
  EXPECT_TRUE(w.Logged("[Quiz] A quiz is already running -- ignoring the new start."));
  QuizRuntime::SubmitAnswer(Right());
  Wait(0.3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(refusedCalls, 0);
  // The list of calls proves that the refused quiz never reached the overlay, not even for one
  // card.
  EXPECT_EQ(std::count(presenter.calls.begin(), presenter.calls.end(), "start Spørgsmål second0"), 0);
}

TEST_F(QuizRuntimeTest, AbortClosesWithoutCallbackOrResultAndLaterTapsAreIgnored) {
  // A quiz is finished first so that a result line exists, which the next start then has to clear.
  QuizRuntime::StartQuiz({QuizQuestion("Klar?", A::A, {"Ja"})}, kBlue, "x", Record(), false);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(0.3);
  ASSERT_EQ(QuizRuntime::LastResult(), "x: 1/1 rigtige, multiplikator 1.10");
  calls = 0;
  QuizRuntime::StartQuiz(Questions("q", 2, "story", {1}), kBlue, "1807", Record());
  EXPECT_EQ(QuizRuntime::LastResult(), "") << "a running quiz has no result line";
  // Leaves a feedback step waiting, so the abort has something to cancel. The long waits
  // afterwards would let it run if it were still there.
  QuizRuntime::SubmitAnswer(Right());
  QuizRuntime::Abort();
  EXPECT_FALSE(QuizRuntime::IsActive());
  EXPECT_EQ(presenter.calls.back(), "end");
  Wait(1.0);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(1.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(presenter.calls.back(), "end") << "the aborted quiz's pending step still reached the overlay";
  EXPECT_EQ(QuizRuntime::LastResult(), "");
  QuizRuntime::Abort();  // nothing runs: nothing happens
  // One end is from the finished quiz and one from the first abort; a third would mean that the
  // abort without a quiz still closed the overlay.
  EXPECT_EQ(std::count(presenter.calls.begin(), presenter.calls.end(), "end"), 2);
}

struct EndNowCase {
  bool chained;
  bool midFeedback;  // ended while the second answer's feedback waits
  const char* end;
};

class QuizEndNow : public QuizRuntimeTest, public testing::WithParamInterface<EndNowCase> {};

// Three questions, one answered right, ended early: the total stays 3, so unanswered questions
// count as not right.
TEST_P(QuizEndNow, EndsWithTheAnswersGivenSoFarAndCallsBackOnce) {
  const auto c = GetParam();
  QuizRuntime::SetChainNext(c.chained);
  QuizRuntime::StartQuiz(Questions("q", 3, "story", {1}), kBlue, "1807", Record());
  AnswerWithFeedback(Right());
  // The tap is counted at once but is wrong, so the expected result is 1 of 3 in all the cases.
  if (c.midFeedback) QuizRuntime::SubmitAnswer(Wrong());
  QuizRuntime::EndNow();
  EXPECT_FALSE(QuizRuntime::IsActive());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result, std::make_pair(1, 3));
  EXPECT_EQ(presenter.calls.back(), c.end);
  // The factor comes from QorScore, so this checks that the line uses that rule and two decimals,
  // not the rule's own value.
  EXPECT_EQ(QuizRuntime::LastResult(), "1807: 1/3 rigtige, multiplikator " +
                                           platform::FixedPoint(QorScore::QuizFactor(1, 3), 2));
  // The chain flag is used up by the end of the quiz, also when the quiz is cut short.
  EXPECT_FALSE(QuizRuntime::ChainNext());
  // The pending feedback step and later taps reach nothing; a second end does nothing.
  const auto shown = presenter.calls.size();
  Wait(1.0);
  QuizRuntime::SubmitAnswer(A::A);
  QuizRuntime::EndNow();
  Wait(1.0);
  EXPECT_EQ(presenter.calls.size(), shown);
  EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuizEndNow,
                         testing::Values(EndNowCase{false, false, "end"}, EndNowCase{false, true, "end"},
                                         EndNowCase{true, true, "end hold"}));

TEST_F(QuizRuntimeTest, ARunnerRemovedWithItsSceneEndsTheQuizWithoutCallback) {
  QuizRuntime::StartQuiz(Questions("q", 3, "story", {1}), kBlue, "1807", Record());
  QuizRuntime::SubmitAnswer(Right());
  // Takes the runner away while a feedback step waits, without going through Abort or EndNow. The
  // calls after it must cope with a runner that no longer exists.
  w->scene().DestroyImmediate(w->scene().Find(QuizRuntime::RunnerName));
  EXPECT_FALSE(QuizRuntime::IsActive());
  QuizRuntime::SubmitAnswer(A::A);
  QuizRuntime::Abort();
  Wait(1.0);
  EXPECT_EQ(calls, 0);
  QuizRuntime::StartQuiz(Questions("q", 1, "story", {1}), kBlue, "1807", Record(), false);
  EXPECT_TRUE(QuizRuntime::IsActive()) << "a new quiz is refused after the old runner went";
}

TEST_F(QuizRuntimeTest, AFirstQuestionThatCannotBeShownAbortsTheQuiz) {
  // Both presenter calls fail, so the abort must log the second error and still leave no quiz
  // active.
  presenter.failStart = "no answer cards";
  presenter.failEnd = "nothing to close";
  QuizRuntime::StartQuiz(Questions("q", 3, "story", {1}), kBlue, "1807", Record());
  EXPECT_FALSE(QuizRuntime::IsActive());
  EXPECT_TRUE(w.Logged("[Quiz] Could not show the first question -- aborting.\nno answer cards"));
  EXPECT_TRUE(w.Logged("[Quiz] The overlay could not be closed on abort.\nnothing to close"));
  EXPECT_EQ(calls, 0);

  // Without a presenter the reason in the log comes from the runtime itself, since there is nobody
  // to return one.
  QuizRuntime::SetPresenter(nullptr);
  QuizRuntime::StartQuiz(Questions("q", 3, "story", {1}), kBlue, "1807", Record());
  EXPECT_FALSE(QuizRuntime::IsActive());
  EXPECT_TRUE(w.Logged("[Quiz] Could not show the first question -- aborting.\nno quiz overlay is set up"));
}

TEST_F(QuizRuntimeTest, ChainNextHoldsTheOverlayForOneQuizOnly) {
  QuizRuntime::SetChainNext(true);
  QuizRuntime::StartQuiz({QuizQuestion("Én", A::A, {"Ja"})}, kBlue, "", Record(), false);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(0.3);
  EXPECT_EQ(presenter.calls.back(), "end hold");
  EXPECT_FALSE(QuizRuntime::ChainNext());
  // Started without setting the flag again, so the plain "end" shows that the hold did not carry
  // over.
  QuizRuntime::StartQuiz({QuizQuestion("To", A::A, {"Ja"})}, kBlue, "", Record(), false);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(0.3);
  EXPECT_EQ(presenter.calls.back(), "end");
}

TEST_F(QuizRuntimeTest, ACallbackMayStartTheNextQuizAtOnce) {
  QuizRuntime::SetChainNext(true);
  // The inner start runs inside the first quiz's callback, so the runtime must already count as
  // free by then; otherwise the start would be refused as a second quiz.
  QuizRuntime::StartQuiz(
      {QuizQuestion("Klar?", A::A, {"Ja"})}, kBlue, "",
      [this](int, int) { QuizRuntime::StartQuiz(Questions("next", 2, "story", {1}), kBlue, "1807", Record()); }, false);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(0.3);
  ASSERT_TRUE(QuizRuntime::IsActive());
  EXPECT_EQ(presenter.calls.back(), "counter 1/2");
  // Gives the old runner's removal time to happen, which must not touch the runner of the new
  // quiz.
  w->RunFrames(2);
  ASSERT_TRUE(QuizRuntime::IsActive()) << "the finished quiz's runner took the new one with it";
  AnswerWithFeedback(Right());
  AnswerWithFeedback(Right());
  EXPECT_EQ(result, (std::pair<int, int>{2, 2}));
}

TEST_F(QuizRuntimeTest, ServerTextsReachThePresenterAsTheyAre) {
  // Holds tags, an ampersand and a format placeholder, each of which would come out changed if the
  // runtime escaped, stripped or formatted the text.
  const std::string text = "<b>Fed</b> & <color=red>rød</color> {0}";
  QuizRuntime::StartQuiz({QuizQuestion(text, A::A, {"<i>a</i>", "b"})}, kBlue, "", Record(), false);
  EXPECT_EQ(presenter.calls.front(), "start " + text);
  EXPECT_EQ(presenter.answers.front().answer, "<i>a</i>");
}

TEST_F(QuizRuntimeTest, TheAutomaticPauseIsOffWhileAQuizRuns) {
  auto& autopause = w->scene().CreateObject("Autopause").AddComponent<AutopauseSystem>();
  autopause.enabled = true;
  QuizRuntime::StartQuiz({QuizQuestion("Klar?", A::A, {"Ja"})}, kBlue, "", Record(), false);
  w->RunFrames(2);
  EXPECT_FALSE(autopause.enabled);
  QuizRuntime::SubmitAnswer(A::A);
  Wait(0.3);
  // At most 14.3 s have passed since the tap, still under 15. The further 1.5 s bring it to at
  // least 15.5 s since the quiz ended, so the exact frame in which the countdown starts does not
  // matter.
  w->RunSeconds(14);
  EXPECT_FALSE(autopause.enabled) << "switched on before its 15 s";
  w->RunSeconds(1.5);
  EXPECT_TRUE(autopause.enabled);
}

TEST(QuizFeedbackPhrasesTest, NoPhraseComesTwiceInARowAndEveryPhraseComes) {
  test::TestWorld w;
  for (auto pick : {&QuizFeedbackPhrases::RandomCorrect, &QuizFeedbackPhrases::RandomWrong}) {
    std::set<std::string> seen;
    std::string last = pick();
    // Each pool holds nine phrases and a draw may not repeat the last one. If the other eight are
    // equally likely, the chance of missing a given phrase in 300 draws is about (7/8)^300,
    // practically zero.
    for (int i = 0; i < 300; ++i) {
      const std::string next = pick();
      EXPECT_NE(next, last);
      seen.insert(next);
      last = next;
    }
    EXPECT_EQ(seen.size(), 9u);
  }
  // A pool of one gives its entry and leaves the memory alone.
  constexpr std::string_view one[] = {"Kun denne"};
  // The memory is the caller's int. With a single entry, avoiding a repeat is impossible, so the
  // entry is returned and the 5 stays.
  int last = 5;
  EXPECT_EQ(QuizFeedbackPhrases::Pick(one, last), "Kun denne");
  EXPECT_EQ(last, 5);
  // An empty pool has nothing to choose from and gives an empty string.
  int none = -1;
  EXPECT_EQ(QuizFeedbackPhrases::Pick({}, none), "");
}
