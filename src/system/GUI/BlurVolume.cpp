#include "system/GUI/BlurVolume.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Tween.h"

namespace qor {

void BlurVolume::FadeIn(float seconds) { FadeTo(1, seconds); }
void BlurVolume::FadeOut(float seconds) { FadeTo(0, seconds); }

void BlurVolume::FadeTo(float target, float seconds) {
  auto* group = gameObject().GetComponent<platform::FadeGroup>();
  if (!group) return;
  fade_.Cancel();
  fade_ = platform::TweenValue(*this, group->alpha, target, seconds, [group](float v) { group->alpha = v; }, true);
}

}  // namespace qor
