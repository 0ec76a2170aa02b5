/*
 * Sends an invented movement record about once per second of game time, at the set speed varied by
 * up to 2 percent when a random service exists.
 */
#include "system/TrackingSystem/MotionDetectors/AutoPilotMotionDetector.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/services/Random.h"

namespace qor {

void AutoPilotMotionDetector::DetectionTick(float /*deltaTime*/, float /*realTimeSinceStartup*/) {
  if (stopped || paused) return;
  auto& world = platform::World::Current();
  const long long s = static_cast<long long>(std::floor(world.clock().time));
  // After ticks at 7.2 and 7.9 previousTime is 8, so 8.1 sends. A jump from 7.9 to 9.1 sends
  // nothing and makes 10 due.
  if (previousTime == s) {
    auto* random = world.services().Find<platform::Random>();
    const float r = random ? random->Range(0.98f, 1.02f) : 1.0f;
    MotionData data;
    data.Distance = speed * r;
    data.TimeDuration = 1;
    SendData(data);
  }
  previousTime = s + 1;
}

void AutoPilotMotionDetector::StartDetector(float) {
  stopped = false;
  paused = false;
}

void AutoPilotMotionDetector::PauseDetector() {
  if (!stopped) paused = true;
}

void AutoPilotMotionDetector::ResumeDetector() {
  if (!stopped) paused = false;
}

void AutoPilotMotionDetector::StopDetector() {
  stopped = true;
  paused = false;
}

}  // namespace qor
