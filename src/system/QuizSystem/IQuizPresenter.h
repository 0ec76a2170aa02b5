#pragma once
// What the quiz runtime needs of a screen: the quiz overlay of the interface implements it,
// the simulator has a text one. The runtime calls, in this order: StartQuizOverlay once with
// the first question, SetQuizCounter right after each question is shown, ShowQuizFeedback
// after an answer when feedback is on, ShowQuizQuestion for every later question, and at the
// end SetQuizCounter("") then EndQuizOverlay(hold); an abort calls EndQuizOverlay(false).
//
// The presenter reports the pupil's taps back through QuizRuntime::SubmitAnswer: an answer
// card's indicator, or A for the continue button of a feedback card. Question, answer and
// feedback texts are plain text, also when they come from the server: they are drawn as they
// are, never read as markup (a text element that reads rich text must escape them).
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "system/ContentCreation/StoryChoiceAnswer.h"

namespace qor {

class IQuizPresenter {
 public:
  virtual ~IQuizPresenter() = default;

  // Shows the overlay with the first question; the reason when it cannot be shown.
  virtual std::optional<std::string> StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers,
                                                      const std::string& question,
                                                      const platform::Color& cardColor) = 0;
  virtual void ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string& question,
                                const platform::Color& cardColor) = 0;
  virtual void ShowQuizFeedback(const std::string& line, const platform::Color& cardColor) = 0;
  // "3/10", or the empty text to hide the counter.
  virtual void SetQuizCounter(const std::string& text) = 0;
  // Ends the overlay, or only its cards when holdForNext (another quiz follows at once); the
  // reason when it could not be closed.
  virtual std::optional<std::string> EndQuizOverlay(bool holdForNext) = 0;
};

}  // namespace qor
