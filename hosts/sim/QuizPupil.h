#pragma once
// The quiz overlay in the simulator: a text presenter for the quiz runtime and a virtual pupil
// who answers it. In the boost quiz the pupil reads each question for a few seconds and taps an
// answer (the first N right, the rest wrong) and taps continue on each feedback card; on the
// chapter end's message and yes/no cards (quizzes without feedback) the pupil reads the card
// and taps its first button. The flow of the chapter's end decides what is shown; the pupil
// keeps what was asked and answered for the summary.
//
// `qor-sim --list-quiz S C` prints what the catalogue would draw after chapter C of story S
// (both 1-based), with the counts the catalogue logs.
#include <string>
#include <vector>

#include "PromptPupil.h"
#include "platform/scene/Component.h"
#include "system/QuizSystem/IQuizPresenter.h"

namespace qor::sim {

class SimHost;

struct QuizOptions {
  int correct = 7;     // --quiz-correct: answers the pupil gets right (0-10)
  bool given = false;  // --quiz-correct was given: also say when there is no quiz
};

class QuizPupil : public platform::Component, public IQuizPresenter {
 public:
  static constexpr double ReadSeconds = 4;        // reading a question before tapping
  static constexpr double ContinueSeconds = 1.5;  // reading a feedback card
  static constexpr double CardSeconds = 3;        // reading a message or yes/no card

  struct Entry {
    double time = 0;  // real seconds when the card was shown
    std::string question, category;
    std::vector<int> chapters;
    std::string given, correct;  // "B) text"
    bool right = false;
    std::string feedback;
  };

  int rightAnswers = 7;  // how many the pupil gets right, from the first question on
  // Where the cards go (shared with the prompt pupil); none: not kept.
  std::vector<DialogEntry>* cards = nullptr;

  // The object "QuizPupil", set as the quiz runtime's presenter.
  static QuizPupil& Install(platform::World& world, int rightAnswers);

  std::optional<std::string> StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers,
                                              const std::string& question, const platform::Color& cardColor) override;
  void ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string& question,
                        const platform::Color& cardColor) override;
  void ShowQuizFeedback(const std::string& line, const platform::Color& cardColor) override;
  void SetQuizCounter(const std::string& text) override;
  std::optional<std::string> EndQuizOverlay(bool holdForNext) override;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::string>& counters() const { return counters_; }
  // The boost quiz ended (all answered, or ended early): its count and the runtime's result line.
  bool quizDone() const { return quizDone_; }
  int quizCorrect() const { return quizCorrect_; }
  int quizTotal() const { return quizTotal_; }

  // The summary of the boost quiz after chapter `chapter` (1-based); a pupil without a class
  // gets none (and one line saying so when --quiz-correct was given).
  std::vector<std::string> Summary(int chapter, const QuizOptions& options, bool joined) const;

 protected:
  void Update() override;

 private:
  void Shown(const std::vector<StoryChoiceAnswer>& answers);

  std::vector<StoryChoiceAnswer> answers_;
  std::vector<Entry> entries_;
  std::vector<std::string> counters_;
  double tapAt_ = -1;
  bool onFeedback_ = false;
  bool onCard_ = false;
  std::string cardText_;
  bool quizDone_ = false;
  int quizCorrect_ = 0, quizTotal_ = 0;
  std::string quizResult_;
};

// `--list-quiz S C`; returns the process exit code.
int ListQuiz(SimHost& host, int story, int chapter);

}  // namespace qor::sim
