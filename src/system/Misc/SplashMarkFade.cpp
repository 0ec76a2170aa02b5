/*
 * Sets the logo's alpha each frame from the parent's video time. The colour found in Awake stays
 * the base, so the factors never accumulate.
 */
#include "system/Misc/SplashMarkFade.h"

#include <algorithm>

#include "platform/scene/GameObject.h"

namespace qor {

void SplashMarkFade::Awake() {
  image = gameObject().GetComponent<platform::Image>();
  video = gameObject().GetComponentInParent<platform::VideoPlayer>();
  if (image) {
    baseColor = image->color;
    image->color.a = 0;
  }
}

float SplashMarkFade::AlphaAt(double t, double reportedLength) const {
  const double length = reportedLength > 0 ? reportedLength : fallbackLength;
  // The smaller ramp wins. With the defaults and length 3.6, t = 0.35 gives a = 0.25, b = 1 and a
  // result of about 0.156.
  const double a = std::clamp((t - fadeInStart) / std::max(fadeInDuration, 0.01f), 0.0, 1.0);
  const double b = std::clamp((length - t) / std::max(fadeOutBeforeEnd, 0.01f), 0.0, 1.0);
  const double d = std::min(a, b);
  return static_cast<float>(d * d * (3 - 2 * d));
}

void SplashMarkFade::Update() {
  if (!image) return;
  const float alpha = video ? AlphaAt(video->time, video->length) : 1.0f;
  image->color = baseColor;
  image->color.a = baseColor.a * alpha;
}

}  // namespace qor
