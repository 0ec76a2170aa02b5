#pragma once
// One question of the boost quiz, shared by the catalogue that draws the questions and the
// runtime that asks them: the text, up to four answers in display order (each answer's
// indicator is its position), the correct answer, the category ("story", "context" or
// "timeline") and the chapters after which it may be asked.
//
// Texts are plain text wherever they come from (the built-in sets or the server): whoever
// shows them draws them as they are and never reads markup in them.
#include <string>
#include <string_view>
#include <vector>

#include "system/ContentCreation/StoryChoiceAnswer.h"

namespace qor {

// The three kinds of question and how many of each a quiz of ten draws. Names are compared
// exactly (case matters).
struct QuizCategory {
  static constexpr std::string_view Story = "story";
  static constexpr std::string_view Context = "context";
  static constexpr std::string_view Timeline = "timeline";
  static constexpr int StoryCount = 4;
  static constexpr int ContextCount = 4;
  static constexpr int TimelineCount = 2;

  static bool IsKnown(std::string_view category) {
    return category == Story || category == Context || category == Timeline;
  }
};

struct QuizQuestion {
  static constexpr int MaxAnswers = 4;

  std::string question;
  std::vector<StoryChoiceAnswer> answers;
  StoryChoiceIndicator correct = StoryChoiceIndicator::A;
  std::string category;       // empty when none
  std::vector<int> chapters;  // empty: only after the story's last chapter

  QuizQuestion() = default;
  // Answers from the first at most four texts, indicators A, B, C, D in order.
  QuizQuestion(std::string questionText, StoryChoiceIndicator correctAnswer,
               const std::vector<std::string>& answerTexts);
  QuizQuestion(std::string questionCategory, std::string questionText, StoryChoiceIndicator correctAnswer,
               const std::vector<std::string>& answerTexts);

  // Sets the chapters after which the question may be asked; returns the question for chaining.
  QuizQuestion& After(std::vector<int> chapterNumbers);
  // Untagged: only from the last chapter on. Tagged: only after exactly one of its chapters
  // (a question tagged 1 is not asked after chapter 2).
  bool AllowedAfter(int chapter, int lastChapter) const;
  // The text of the correct answer; empty when no answer carries the correct indicator.
  std::string CorrectText() const;
};

}  // namespace qor
