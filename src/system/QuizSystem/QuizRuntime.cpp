/*
 * Drives a quiz from tap to tap on a runner component. A start creates the runner and shows the
 * first question; an accepted tap closes the input gate and starts a timed step, which shows
 * feedback or the next question and opens the gate again, or finishes. The static State, held by
 * the current World, points at the running quiz, and a step that wakes from its wait checks it to
 * learn whether its quiz is still the current one. The presenter is looked up anew for each use,
 * since its screen may have gone in between.
 */
#include "system/QuizSystem/QuizRuntime.h"

#include <algorithm>
#include <utility>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/QorScore.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/QuizSystem/QuizFeedbackPhrases.h"

namespace qor {

using platform::World;

namespace {

constexpr float kAutopauseAfterFinishS = 15;
constexpr float kAutopauseAfterAbortS = 5;

platform::Log& Log() { return World::Current().log(); }

std::string Fraction(int shown, int count) { return std::to_string(shown) + "/" + std::to_string(count); }

}  // namespace

QuizRuntime::State& QuizRuntime::state() { return World::Current().Static<State>(); }

QuizRuntime* QuizRuntime::Instance() { return state().instance; }

bool QuizRuntime::IsActive() { return state().instance != nullptr; }

const std::string& QuizRuntime::LastResult() { return state().lastResult; }

bool QuizRuntime::ChainNext() { return state().chainNext; }

void QuizRuntime::SetChainNext(bool value) { state().chainNext = value; }

void QuizRuntime::SetPresenter(IQuizPresenter* presenter, std::weak_ptr<void> alive) {
  auto& s = state();
  s.presenter = presenter;
  // expired() is also true for an empty weak_ptr, so this flag is what later tells a presenter set
  // without a token, which stays usable, from one whose token has died.
  s.presenterHasToken = !alive.expired();
  s.presenterAlive = std::move(alive);
}

IQuizPresenter* QuizRuntime::Presenter() {
  auto& s = state();
  if (s.presenterHasToken && s.presenterAlive.expired()) return nullptr;
  return s.presenter;
}

void QuizRuntime::SetAutopause(bool value, float delay) {
  if (AutopauseSystem::Instance()) AutopauseSystem::SetEnabled(value, delay);
}

std::string QuizRuntime::Progress() {
  const QuizRuntime* q = Instance();
  if (!q) return {};
  const int count = static_cast<int>(q->questions_.size());
  // index_ moves on as soon as a question is answered and equals count after the last one; the min
  // keeps ten questions from showing 11/10.
  return q->label_ + " " + Fraction(std::min(q->index_ + 1, count), count);
}

void QuizRuntime::StartQuiz(std::vector<QuizQuestion> questions, platform::Color cardColor, std::string label) {
  StartQuiz(std::move(questions), cardColor, std::move(label), {}, true);
}

void QuizRuntime::StartQuiz(std::vector<QuizQuestion> questions, platform::Color cardColor, std::string label,
                            Finished onFinished) {
  StartQuiz(std::move(questions), cardColor, std::move(label), std::move(onFinished), true);
}

void QuizRuntime::StartQuiz(std::vector<QuizQuestion> questions, platform::Color cardColor, std::string label,
                            Finished onFinished, bool showFeedback) {
  auto& s = state();
  if (s.instance) {
    Log().Warning("[Quiz] A quiz is already running -- ignoring the new start.");
    return;
  }
  if (questions.empty()) {
    Log().Warning("[Quiz] No questions to show.");
    return;
  }
  auto& runner = World::Current().scene().CreateObject(RunnerName).AddComponent<QuizRuntime>();
  // Set before the presenter is called, so that Abort below finds the runner when the first
  // question cannot be shown.
  s.instance = &runner;
  runner.questions_ = std::move(questions);
  runner.cardColor_ = cardColor;
  runner.label_ = std::move(label);
  runner.onFinished_ = std::move(onFinished);
  runner.showFeedback_ = showFeedback;
  runner.acceptingAnswer_ = true;
  s.lastResult.clear();
  SetAutopause(false, 0);
  Log().Info("[Quiz] Start -- " + runner.label_ + ", " + std::to_string(runner.questions_.size()) + " questions.");

  const QuizQuestion& first = runner.questions_.front();
  IQuizPresenter* presenter = Presenter();
  std::optional<std::string> failure =
      presenter ? presenter->StartQuizOverlay(first.answers, first.question, runner.cardColor_)
                : std::optional<std::string>("no quiz overlay is set up");
  if (failure) {
    Log().Error("[Quiz] Could not show the first question -- aborting.\n" + *failure);
    Abort();
    return;
  }
  runner.ShowCounter();
}

void QuizRuntime::SubmitAnswer(StoryChoiceIndicator indicator) {
  if (QuizRuntime* q = Instance()) q->Answer(indicator);
}

void QuizRuntime::Answer(StoryChoiceIndicator indicator) {
  // The gate closes before any wait starts; FeedbackStep and AdvanceStep open it again when there
  // is something new to tap on.
  if (!acceptingAnswer_) return;
  acceptingAnswer_ = false;
  // On a feedback card any indicator means continue. index_ already moved on when the question was
  // answered, so only the advance is left.
  if (awaitingContinue_) {
    awaitingContinue_ = false;
    StartRoutine(AdvanceStep());
    return;
  }
  const QuizQuestion& q = questions_[static_cast<std::size_t>(index_)];
  const bool correct = indicator == q.correct;
  if (correct) ++correctCount_;
  Log().Info("[Quiz] " + Fraction(index_ + 1, static_cast<int>(questions_.size())) + " -- svar " +
             StoryChoiceIndicatorName(indicator) +
             (correct ? std::string(" RIGTIGT")
                      : std::string(" forkert (korrekt: ") + StoryChoiceIndicatorName(q.correct) + ")"));
  // Handed to the routine by value: a coroutine keeps its own copy of such a parameter across the
  // wait.
  std::string correctText = q.CorrectText();
  ++index_;
  if (showFeedback_)
    StartRoutine(FeedbackStep(correct, std::move(correctText)));
  else
    StartRoutine(AdvanceStep());
}

platform::Routine QuizRuntime::FeedbackStep(bool correct, std::string correctText) {
  co_await platform::WaitSecondsRealtime(DelayBeforeFeedback);
  // During the wait the quiz may have been aborted, ended early or followed by another. Only the
  // pointer is compared, and no member is read before the check.
  if (Instance() != this) co_return;
  std::string line = correct ? QuizFeedbackPhrases::RandomCorrect() : QuizFeedbackPhrases::RandomWrong();
  if (!correct && !correctText.empty()) line += "\n\nDet rigtige svar: " + correctText;
  // Both flags are set before the card is shown, so a tap sent from inside that call already
  // counts as continue.
  awaitingContinue_ = true;
  acceptingAnswer_ = true;
  if (IQuizPresenter* presenter = Presenter()) presenter->ShowQuizFeedback(line, cardColor_);
}

platform::Routine QuizRuntime::AdvanceStep() {
  co_await platform::WaitSecondsRealtime(DelayBeforeNext);
  if (Instance() != this) co_return;
  // With ten questions index_ is 10 after the last answer, the test fails and the quiz finishes.
  if (index_ < static_cast<int>(questions_.size())) {
    acceptingAnswer_ = true;
    const QuizQuestion& q = questions_[static_cast<std::size_t>(index_)];
    if (IQuizPresenter* presenter = Presenter()) presenter->ShowQuizQuestion(q.answers, q.question, cardColor_);
    ShowCounter();
  } else {
    Finish();
  }
}

void QuizRuntime::ShowCounter() {
  const int count = static_cast<int>(questions_.size());
  // An empty text is sent too, for a single question or with feedback off, so it replaces the
  // counter text of an earlier quiz.
  const std::string text = showFeedback_ && count > 1 ? Fraction(std::min(index_ + 1, count), count) : std::string();
  if (IQuizPresenter* presenter = Presenter()) presenter->SetQuizCounter(text);
}

void QuizRuntime::Finish() {
  auto& s = state();
  const int count = static_cast<int>(questions_.size());
  const double factor = QorScore::QuizFactor(correctCount_, count);
  s.lastResult =
      label_ + ": " + Fraction(correctCount_, count) + " rigtige, multiplikator " + platform::FixedPoint(factor, 2);
  Log().Info("[Quiz] Finished -- " + s.lastResult);
  if (IQuizPresenter* presenter = Presenter()) {
    presenter->SetQuizCounter("");
    if (auto failure = presenter->EndQuizOverlay(s.chainNext))
      Log().Warning("[Quiz] The overlay could not be closed at the end.\n" + *failure);
  }
  // The callback and both counts are held in locals because the runner is given up for destruction
  // before the callback runs. chainNext is cleared only after the overlay has been told of it, and
  // instance before the callback, so the callback can set the flag again and start the next quiz
  // without being refused.
  Finished callback = std::exchange(onFinished_, {});
  s.chainNext = false;
  SetAutopause(true, kAutopauseAfterFinishS);
  s.instance = nullptr;
  const int correct = correctCount_;
  RemoveRunner();
  if (callback) callback(correct, count);
}

void QuizRuntime::Abort() {
  auto& s = state();
  QuizRuntime* q = s.instance;
  if (!q) return;
  // Cleared first, so a nested Abort or a tap coming out of the presenter finds no running quiz.
  s.instance = nullptr;
  if (IQuizPresenter* presenter = Presenter())
    if (auto failure = presenter->EndQuizOverlay(false))
      Log().Warning("[Quiz] The overlay could not be closed on abort.\n" + *failure);
  SetAutopause(true, kAutopauseAfterAbortS);
  q->RemoveRunner();
}

void QuizRuntime::EndNow() {
  QuizRuntime* q = state().instance;
  if (!q) return;
  Log().Info("[Quiz] Ended early after " + std::to_string(q->index_) + " of " + std::to_string(q->questions_.size()) +
             " answers.");
  q->Finish();
}

void QuizRuntime::OnDestroy() {
  // The pointer is cleared only while it is still this runner's: one destroyed after a new quiz
  // has started must not end the newer quiz.
  if (auto* s = world().statics().Find<State>(); s && s->instance == this) s->instance = nullptr;
}

void QuizRuntime::RemoveRunner() {
  acceptingAnswer_ = false;
  World::Current().scene().Destroy(&gameObject());
}

}  // namespace qor
