/*
 * Turns plain answer texts into lettered answers and settles when a question may be asked and
 * which text is right. The constructor with a category hands over to the one without, so both
 * build the answers the same way.
 */
#include "system/QuizSystem/QuizQuestion.h"

#include <algorithm>
#include <utility>

namespace qor {

QuizQuestion::QuizQuestion(std::string questionText, StoryChoiceIndicator correctAnswer,
                           const std::vector<std::string>& answerTexts)
    : question(std::move(questionText)), correct(correctAnswer) {
  // Five texts give four answers; the fifth is dropped.
  const std::size_t n = std::min<std::size_t>(answerTexts.size(), MaxAnswers);
  answers.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    answers.push_back({answerTexts[i], static_cast<StoryChoiceIndicator>(static_cast<int>(i))});
}

QuizQuestion::QuizQuestion(std::string questionCategory, std::string questionText, StoryChoiceIndicator correctAnswer,
                           const std::vector<std::string>& answerTexts)
    : QuizQuestion(std::move(questionText), correctAnswer, answerTexts) {
  category = std::move(questionCategory);
}

QuizQuestion& QuizQuestion::After(std::vector<int> chapterNumbers) {
  chapters = std::move(chapterNumbers);
  return *this;
}

bool QuizQuestion::AllowedAfter(int chapter, int lastChapter) const {
  // With a last chapter of 5, an untagged question is refused after 4 and allowed after 5.
  if (chapters.empty()) return chapter >= lastChapter;
  return std::find(chapters.begin(), chapters.end(), chapter) != chapters.end();
}

std::string QuizQuestion::CorrectText() const {
  for (const auto& a : answers)
    if (a.indicator == correct) return a.answer;
  return {};
}

}  // namespace qor
