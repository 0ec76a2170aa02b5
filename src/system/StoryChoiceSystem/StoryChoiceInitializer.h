#pragma once
// Runs a story-choice step: plays the question's music and narration in a loop, waits until
// the app is in the foreground and then 3 s of real time, hands the question and its answers
// to the interface (the choice prompt) and removes itself. The automatic pause stays off from
// here until the answer has come back.
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "system/ContentCreation/NewMedia.h"

namespace qor {

class StoryChoiceInitializer : public platform::Component {
 public:
  static constexpr float kHandOverDelayS = 3;  // real time after the app is in the foreground

  NewMedia media;  // set by the event controller
  StoryChoiceData currentStoryChoiceData;

  bool handedOver() const { return handedOver_; }

 protected:
  void Start() override;

 private:
  platform::Routine Run();
  void HandOver();

  bool handedOver_ = false;
};

}  // namespace qor
