#pragma once
// The short Danish lines on the feedback card after a quiz answer: praise after a correct
// answer, consolation after a wrong one. The same line never comes twice in a row; praise and
// consolation remember their last pick apart.
#include <span>
#include <string>
#include <string_view>

namespace qor {

class QuizFeedbackPhrases {
 public:
  static constexpr std::string_view Correct[] = {
      "Yay - lige præcis!",
      "Sådan!",
      "Ja, nemlig - helt rigtigt!",
      "Præcist!",
      "Nemlig, godt!",
      "Yay - du har ret!",
      "Sådan - godt svaret!",
      "Udmærket!!",
      "Perfekt!",
  };
  static constexpr std::string_view Wrong[] = {
      "Desværre - det er ikke korrekt",
      "Nej, det er ikke helt sådan",
      "Nej, desværre",
      "Forkert desværre",
      "Øv, desværre forkert",
      "Ej.. ikke helt",
      "Desværre ikke - kom igen",
      "Ikke rigtigt desværre",
      "Nope - ikke helt, kom igen",
  };

  static std::string RandomCorrect();
  static std::string RandomWrong();
  // A random entry other than the one at lastIndex, which becomes the new pick; a pool of one
  // gives its only entry and leaves lastIndex as it is; an empty pool gives the empty text.
  static std::string Pick(std::span<const std::string_view> pool, int& lastIndex);

 private:
  struct State {
    int lastCorrect = -1;
    int lastWrong = -1;
  };
  static State& state();
};

}  // namespace qor
