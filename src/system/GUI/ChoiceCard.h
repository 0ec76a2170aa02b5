#pragma once
// An answer card of a story choice, made from the answer card template: its letter and
// text, whether it was pressed, and the elements animated with it. Cards stack downwards in
// the order of their letters (A at the top), 250 units apart. The card animates as a whole.
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor {

class ChoiceCard : public platform::Component {
 public:
  static constexpr float kSpacing = 250;

  StoryChoiceIndicator indicator = StoryChoiceIndicator::A;
  bool isPressed = false;
  std::vector<platform::GameObject*> animatedObjs;

  void Setup(StoryChoiceIndicator which, const std::string& answer);
};

}  // namespace qor
