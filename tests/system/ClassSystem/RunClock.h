#pragma once
// A test world whose UTC clock stands at a chosen instant at real time 0, and the device
// facts a package carries.
#include <chrono>

#include "platform/services/DeviceInfo.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/UtcClock.h"

namespace qor::test {

// 2026-05-04T08:15:02Z.
inline UtcClock::Time ExampleStart() {
  using namespace std::chrono;
  return sys_days{year{2026} / May / 4} + hours{8} + minutes{15} + seconds{2};
}

struct RunWorld {
  RunWorld() {
    UtcClock::SetStartup(ExampleStart());
    auto& device = w->Service<platform::DeviceInfo>();
    device.platform = platform::PlatformKind::Android;  // the phone the package names
    device.operatingSystem = "Android 14";
    device.appVersion = "1.0";
  }
  // Moves real time (and so the UTC clock) on by `seconds` in one frame.
  void Wait(double seconds) { w->Frame(static_cast<float>(seconds)); }

  TestWorld w;
};

}  // namespace qor::test
