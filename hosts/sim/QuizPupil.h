#pragma once
// The boost quiz in the simulator: a text presenter for the quiz runtime, a virtual pupil who
// reads each card for a few seconds and taps an answer (the first N right, the rest wrong),
// taps continue on each feedback card, and the summary of what was asked and answered.
// The host does what the end-of-chapter flow will do later: a pupil in a class gets the quiz
// at the chapter end, and its (correct, total) goes to the run record.
//
// `qor-sim --list-quiz S C` prints what the catalogue would draw after chapter C of story S
// (both 1-based), with the counts the catalogue logs.
#include <string>
#include <vector>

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

  struct Entry {
    double time = 0;  // real seconds when the card was shown
    std::string question, category;
    std::vector<int> chapters;
    std::string given, correct;  // "B) text"
    bool right = false;
    std::string feedback;
  };

  int rightAnswers = 7;  // how many the pupil gets right, from the first question on

  std::optional<std::string> StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers,
                                              const std::string& question, const platform::Color& cardColor) override;
  void ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string& question,
                        const platform::Color& cardColor) override;
  void ShowQuizFeedback(const std::string& line, const platform::Color& cardColor) override;
  void SetQuizCounter(const std::string& text) override;
  std::optional<std::string> EndQuizOverlay(bool holdForNext) override;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::string>& counters() const { return counters_; }

 protected:
  void Update() override;

 private:
  void Shown(const std::vector<StoryChoiceAnswer>& answers);

  std::vector<StoryChoiceAnswer> answers_;
  std::vector<Entry> entries_;
  std::vector<std::string> counters_;
  double tapAt_ = -1;
  bool onFeedback_ = false;
};

// Runs the boost quiz for a pupil in a class after chapter `chapter` (1-based) of story
// `storyIndex` (0-based), reports (correct, total) to the run record, and returns the
// summary lines; a pupil without a class gets none (and one line saying so when asked for).
std::vector<std::string> RunBoostQuiz(SimHost& host, int storyIndex, int chapter, const QuizOptions& options);

// `--list-quiz S C`; returns the process exit code.
int ListQuiz(SimHost& host, int story, int chapter);

}  // namespace qor::sim
