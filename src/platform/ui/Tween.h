#pragma once
// A value tween: from `from` to `to` over `seconds`, calling `apply` once in the call (with
// `from`) and then once per frame, and with exactly `to` in the frame the time is up. It
// runs as a routine of `owner` (it ends with it, or by its handle) on game time, or on real
// time with `realtime`. `ease` shapes the progress (linear, or smoothstep).
#include <functional>

#include "platform/core/Routine.h"

namespace qor::platform {

class Component;

enum class Ease { Linear, Smooth };

RoutineHandle TweenValue(Component& owner, float from, float to, float seconds, std::function<void(float)> apply,
                         bool realtime = false, Ease ease = Ease::Smooth);

}  // namespace qor::platform
