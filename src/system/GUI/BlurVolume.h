#pragma once
// The frosted backdrop behind prompts and the story-choice question: a full-screen blurring
// image made from the blur template under the blur object when it fades in, and destroyed
// when it has faded out. Only the image's alpha moves (0 to 0.3 and back, eased 3a² − 2a³,
// in game time); its colour and blur are the template's. From its fade-in to the start of
// its fade-out it takes the touches meant for the screens under it; the blur object's fade
// group is shown while it exists.
#include <string>

#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class GameObject;
class Image;
class ViewLibrary;
}

namespace qor {

class BlurVolume : public platform::Component {
 public:
  static constexpr float kAlpha = 0.3f;
  platform::ViewLibrary* library = nullptr;
  std::string blurTemplate = "BlurVolume_Image";
  platform::GameObject* blurClone = nullptr;
  platform::Image* img = nullptr;

  void FadeIn(float seconds);
  void FadeOut(float seconds);
  // The eased share 3a² − 2a³ of a = clamp(elapsed / seconds, 0, 1).
  static float Eased(float elapsed, float seconds);

 private:
  platform::Routine Fade(bool in, float seconds);
  void ShowGroup(bool shown);
  platform::RoutineHandle fade_;
};

}  // namespace qor
