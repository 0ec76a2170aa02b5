/*
 * Runs tracking alone for a set stretch of simulated time and times that stretch twice, on the
 * world's clock for the distance line and on the machine's steady clock for the speed-up.
 */
#include "TrackingRun.h"

#include <chrono>
#include <cstdio>

#include "platform/text/Format.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace qor::sim {

using namespace platform;

int RunTracking(SimHost& host) {
  auto& w = host.world();
  const auto& o = host.options();
  // Must come first: its frames run before either clock is read, so they count in neither printed
  // time.
  if (!host.RunStartup()) return 1;
  SystemManager::SetUseDebugSpeed(o.debugSpeed);
  SystemManager::InstantiateGameplaySystems();
  if (auto* speed = w.scene().FindObjectOfType<EditorSpeedObject>()) speed->Speed = o.speedKmh;
  TrackingSystem::StartTracking();

  const auto wallStart = std::chrono::steady_clock::now();
  const double start = w.clock().time;
  w.RunSeconds(o.seconds, SimHost::kFps);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  TrackingSystem::StopTracking();

  const auto* c = TrackingSystem::Controller();
  std::printf("%s\n", Format("Distance: {0:F1} m over {1:F0} s, cruising speed {2:F1} km/t",
                             TrackingSystem::Distance(), w.clock().time - start, c->cruisingSpeed() * 3.6f)
                          .c_str());
  // 120 s simulated in 0.5 s of wall time prints 240x; a wall time of zero prints 0x instead of
  // dividing by it.
  std::printf("%s\n", Format("Simulated {0:F0} s in {1:F3} s wall time ({2:F0}x real time)", o.seconds, wall,
                             wall > 0 ? o.seconds / wall : 0.0)
                          .c_str());
  return 0;
}

}  // namespace qor::sim
