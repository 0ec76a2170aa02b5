#pragma once
// Fades the splash logo in after the video starts and out before it ends (smoothstep).
#include "platform/media/Image.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/Component.h"

namespace qor {

class SplashMarkFade : public platform::Component {
 public:
  float fadeInStart = 0.1f;
  float fadeInDuration = 1.0f;
  float fadeOutBeforeEnd = 1.0f;
  float fallbackLength = 3.6f;
  platform::Image* image = nullptr;
  platform::VideoPlayer* video = nullptr;
  platform::Color baseColor;

  // Alpha factor for video time t and reported length (0 when unknown).
  float AlphaAt(double t, double reportedLength) const;

 protected:
  void Awake() override;
  void Update() override;
};

}  // namespace qor
