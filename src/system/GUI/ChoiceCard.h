#pragma once
// An answer card of a story choice, made from the answer card template: its letter and
// text, whether it was pressed, and the elements animated with it. Cards stack downwards in
// the order of their letters (A at the top), 250 units apart. The card animates as a whole.
//
// The card's face is its button, tap-gated like the other buttons (a swipe that ends on a
// card does not answer). A press answers the running quiz question when a quiz runs, and
// otherwise the open story choice; once the choice has been answered or its time has run
// out, the cards still fading out answer nothing.
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor::platform {
class Button;
}

namespace qor {

class ChoiceCard : public platform::Component {
 public:
  static constexpr float kSpacing = 250;
  static constexpr const char* kFaceName = "AnswerCard_Face";

  StoryChoiceIndicator indicator = StoryChoiceIndicator::A;
  bool isPressed = false;
  platform::Button* button = nullptr;
  std::vector<platform::GameObject*> animatedObjs;

  // Letter, text and place of the card; makes its face pressable.
  void Setup(StoryChoiceIndicator which, const std::string& answer);
  // The counted press of the card's face.
  void IsPressed();
};

}  // namespace qor
