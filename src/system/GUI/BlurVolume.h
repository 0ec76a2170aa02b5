#pragma once
// The dimmed backdrop behind prompts and the quiz: fades the alpha of its fade group in or
// out over a given time of real time.
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor {

class BlurVolume : public platform::Component {
 public:
  void FadeIn(float seconds);
  void FadeOut(float seconds);

 private:
  void FadeTo(float target, float seconds);
  platform::RoutineHandle fade_;
};

}  // namespace qor
