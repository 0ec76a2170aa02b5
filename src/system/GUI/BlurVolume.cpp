/*
 * Runs one fade at a time on a cloned image: FadeIn and FadeOut cancel the running routine before
 * they start their own, so two never write the alpha in turn. blurClone and img are set and
 * cleared together, so a clone that exists implies an image.
 */
#include "system/GUI/BlurVolume.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewLibrary.h"

namespace qor {

float BlurVolume::Eased(float elapsed, float seconds) {
  // A duration of 0 or less counts as finished. Halfway gives 0.5, a quarter gives 0.0625 * 2.5 =
  // 0.15625.
  const float a = seconds > 0 ? std::clamp(elapsed / seconds, 0.0f, 1.0f) : 1.0f;
  return a * a * (3 - 2 * a);
}

void BlurVolume::ShowGroup(bool shown) {
  if (auto* group = gameObject().GetComponent<platform::FadeGroup>()) group->alpha = shown ? 1.0f : 0.0f;
}

void BlurVolume::FadeIn(float seconds) {
  fade_.Cancel();
  // A fade-in over one still there (its fade-out cut short) takes that one over.
  if (!blurClone) {
    blurClone = library ? library->Instantiate(blurTemplate, gameObject()) : nullptr;
    img = blurClone ? blurClone->GetComponent<platform::Image>() : nullptr;
    if (!img) {
      world().log().Warning("[GUI] The blur template " + blurTemplate + " is missing");
      if (blurClone) world().scene().Destroy(blurClone);
      blurClone = nullptr;
      return;
    }
    img->color.a = 0;
  }
  blurClone->SetAsLastSibling();
  img->raycastTarget = true;
  ShowGroup(true);
  fade_ = StartRoutine(Fade(true, seconds));
}

void BlurVolume::FadeOut(float seconds) {
  fade_.Cancel();
  if (!blurClone) return;
  // The dialog it was under is gone: the screens take touches again while it fades.
  img->raycastTarget = false;
  img->color.a = kAlpha;
  fade_ = StartRoutine(Fade(false, seconds));
}

platform::Routine BlurVolume::Fade(bool in, float seconds) {
  float elapsed = 0;
  while (elapsed < seconds) {
    const float e = Eased(elapsed, seconds);
    img->color.a = kAlpha * (in ? e : 1 - e);
    co_await platform::NextFrame();
    elapsed += world().clock().deltaTime;
  }
  // Written after the loop so the end value is exact, also when `seconds` is 0 and the loop never
  // runs.
  img->color.a = in ? kAlpha : 0;
  if (in) co_return;
  world().scene().Destroy(blurClone);
  blurClone = nullptr;
  img = nullptr;
  ShowGroup(false);
}

}  // namespace qor
