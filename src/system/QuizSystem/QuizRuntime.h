#pragma once
// Runs one quiz at a time: shows its questions one after the other through the quiz
// presenter, takes the pupil's answers, optionally shows a feedback card after each answer,
// counts the correct answers and reports (correct, total) once, when the last question is
// done. The end-of-chapter flow uses it for the ten-question boost quiz and, with feedback off
// and a single question, for its own messages and yes/no questions. While a quiz runs the
// automatic pause is off.
//
// Each quiz has a runner object in the scene ("Runtime Quiz") that carries its timed steps;
// the waits are in real time, so they go on while game time is slowed or stopped. Taps while
// a step waits are dropped, so two quick taps count once. A second start while a quiz runs,
// and a start without questions, are refused with a warning and never call back.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Routine.h"
#include "platform/media/Image.h"
#include "platform/scene/Component.h"
#include "system/QuizSystem/IQuizPresenter.h"
#include "system/QuizSystem/QuizQuestion.h"

namespace qor {

class QuizRuntime : public platform::Component {
 public:
  static constexpr float DelayBeforeFeedback = 0.35f;
  static constexpr float DelayBeforeNext = 0.25f;
  static constexpr const char* RunnerName = "Runtime Quiz";

  using Finished = std::function<void(int correct, int total)>;

  static void StartQuiz(std::vector<QuizQuestion> questions, platform::Color cardColor, std::string label);
  static void StartQuiz(std::vector<QuizQuestion> questions, platform::Color cardColor, std::string label,
                        Finished onFinished);
  static void StartQuiz(std::vector<QuizQuestion> questions, platform::Color cardColor, std::string label,
                        Finished onFinished, bool showFeedback);
  // A tap: an answer, or the continue on a feedback card; ignored when no quiz runs.
  static void SubmitAnswer(StoryChoiceIndicator indicator);
  // Closes the quiz without calling back.
  static void Abort();
  // Ends the running quiz at once with the answers given so far, as its last answer would:
  // the overlay closes (held when ChainNext is set) and the callback gets the correct answers
  // so far out of the quiz's number of questions. The debug overlay's abort uses it, so
  // whoever waits for the quiz goes on. Nothing happens when no quiz runs.
  static void EndNow();

  static bool IsActive();
  // "1807: 7/10 rigtige, multiplikator 1.70" of the last finished quiz; empty while one runs.
  static const std::string& LastResult();
  // "1807 3/10" while a quiz runs; empty otherwise.
  static std::string Progress();
  // Set before a start: the overlay is held open at the end, for the next quiz or message.
  // Every finish resets it.
  static bool ChainNext();
  static void SetChainNext(bool value);

  // The screen that shows the quizzes; used while `alive` lives (when one is given).
  static void SetPresenter(IQuizPresenter* presenter, std::weak_ptr<void> alive = {});

  // The running quiz's state, for the presenter and tests.
  const std::vector<QuizQuestion>& questions() const { return questions_; }
  int index() const { return index_; }
  int correctCount() const { return correctCount_; }
  bool acceptingAnswer() const { return acceptingAnswer_; }
  bool awaitingContinue() const { return awaitingContinue_; }
  // False for the flow's message and yes/no cards, which show no feedback.
  bool showsFeedback() const { return showFeedback_; }
  static QuizRuntime* Instance();

 protected:
  // A runner removed from outside (a scene that goes) takes its quiz with it, without callback.
  void OnDestroy() override;

 private:
  struct State {
    QuizRuntime* instance = nullptr;
    std::string lastResult;
    bool chainNext = false;
    IQuizPresenter* presenter = nullptr;
    std::weak_ptr<void> presenterAlive;
    bool presenterHasToken = false;
  };
  static State& state();
  static IQuizPresenter* Presenter();
  static void SetAutopause(bool value, float delay);

  void Answer(StoryChoiceIndicator indicator);
  platform::Routine FeedbackStep(bool correct, std::string correctText);
  platform::Routine AdvanceStep();
  void ShowCounter();
  void Finish();
  void RemoveRunner();

  std::vector<QuizQuestion> questions_;
  platform::Color cardColor_;
  std::string label_;
  int index_ = 0;
  int correctCount_ = 0;
  Finished onFinished_;
  bool acceptingAnswer_ = false;
  bool showFeedback_ = true;
  bool awaitingContinue_ = false;
};

}  // namespace qor
