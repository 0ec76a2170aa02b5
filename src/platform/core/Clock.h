#pragma once
// Frame clocks. Game time follows timeScale and stops while it is 0; real time always runs.
#include <cstdint>

namespace qor::platform {

struct Clock {
  double time = 0;               // game seconds since start
  double realtimeSinceStartup = 0;
  float deltaTime = 0;           // game-time step of the current frame
  float unscaledDeltaTime = 0;   // real step of the current frame
  float fixedDeltaTime = 0.02f;  // physics step
  float maximumDeltaTime = 1.0f / 3.0f;
  float timeScale = 1;
  std::int64_t frameCount = 0;
  int targetFrameRate = -1;      // requested by the app; hosts may honour it
};

}  // namespace qor::platform
