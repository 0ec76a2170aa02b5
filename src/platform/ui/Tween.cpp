/*
 * Runs a value change as a coroutine that wakes once per frame and computes progress from the time
 * elapsed since its start, so the frame rate does not alter its duration. TweenValue hands the
 * routine to the owner, which runs it.
 */
#include "platform/ui/Tween.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/scene/Component.h"

namespace qor::platform {

namespace {

// Smooth starts and ends slowly: p = 0.25 gives 0.0625 * 2.5, about 0.16.
float Shape(float p, Ease ease) { return ease == Ease::Smooth ? p * p * (3 - 2 * p) : p; }

Routine Run(World* world, float from, float to, float seconds, std::function<void(float)> apply, bool realtime,
            Ease ease) {
  const auto now = [world, realtime] {
    return realtime ? world->clock().realtimeSinceStartup : world->clock().time;
  };
  const double start = now();
  apply(from);
  while (true) {
    co_await NextFrame();
    // A duration of zero or less ends the tween on the first wake-up, without dividing by it.
    const double p = seconds > 0 ? std::clamp((now() - start) / seconds, 0.0, 1.0) : 1.0;
    if (p >= 1) break;
    apply(from + (to - from) * Shape(static_cast<float>(p), ease));
  }
  // Passing `to` itself avoids the rounding of the interpolation.
  apply(to);
}

}  // namespace

RoutineHandle TweenValue(Component& owner, float from, float to, float seconds, std::function<void(float)> apply,
                         bool realtime, Ease ease) {
  return owner.StartRoutine(Run(&owner.world(), from, to, seconds, std::move(apply), realtime, ease));
}

}  // namespace qor::platform
