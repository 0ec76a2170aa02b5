/*
 * Samples keyframed tracks and looks up names in a controller by linear scan, first match first.
 */
#include "platform/ui/Animation.h"

namespace qor::platform {

float AnimTrack::Sample(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Here t lies strictly between the first and last key times, so the scan cannot run past the
  // end. Keys (0, 0) and (2, 10) at t 0.5 stop at i = 1 and give 0 + 10 * 0.25 = 2.5.
  std::size_t i = 1;
  while (keys[i].time < t) ++i;
  const Keyframe& a = keys[i - 1];
  const Keyframe& b = keys[i];
  const float span = b.time - a.time;
  return span > 0 ? a.value + (b.value - a.value) * ((t - a.time) / span) : b.value;
}

int AnimatorController::StateIndex(const std::string& state) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

bool AnimatorController::KnowsTrigger(const std::string& trigger) const {
  for (auto& t : transitions)
    if (t.trigger == trigger) return true;
  return false;
}

bool AnimatorController::KnowsFlag(const std::string& flag) const {
  for (auto& t : transitions)
    if (t.flag == flag) return true;
  return false;
}

}  // namespace qor::platform
