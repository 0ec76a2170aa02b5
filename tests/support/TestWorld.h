/*
 * Builds a world with the services registered in memory and on a private folder, and records what
 * it logs. The constructor registers the services before it subscribes to the log, and the
 * destructor undoes this in reverse: subscription, world, folder. Tests drive the world through
 * the dereference operators and then query the captured messages.
 */
#pragma once
// A world with in-memory headless services for tests; a fresh temporary data folder per
// fixture, removed at the end.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"

namespace qor::test {

inline std::filesystem::path MakeTempFolder(const std::string& tag) {
  static std::atomic<int> counter{0};
  // The process id separates test processes running at once, the counter separates folders within
  // one process.
  auto p = std::filesystem::temp_directory_path() /
           ("qor-test-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A folder left by an earlier process with the same id would otherwise leak its files into this
  // test.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

class TestWorld {
 public:
  explicit TestWorld(platform::PlatformKind kind = platform::PlatformKind::Simulator, std::uint64_t seed = 7)
      : dataDir(MakeTempFolder("data")) {
    world = std::make_unique<platform::World>();
    auto& s = world->services();
    s.Emplace<platform::Random>(seed);
    s.Emplace<platform::Files>(dataDir);
    s.Emplace<platform::Accelerometer>();
    platform::DeviceInfo device;
    device.platform = kind;
    s.Emplace<platform::DeviceInfo>(device);
    // The world owns the settings; this borrowed pointer dies with it.
    settings = &static_cast<platform::MemorySettings&>(
        s.Set<platform::Settings>(std::make_unique<platform::MemorySettings>()));
    logSub = world->log().Subscribe([this](const void*, const platform::LogMessage& m) { logs.push_back(m); });
  }
  ~TestWorld() {
    logSub.Reset();
    world.reset();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  platform::World& operator*() { return *world; }
  platform::World* operator->() { return world.get(); }

  bool Logged(const std::string& text) const {
    for (auto& m : logs)
      if (m.text == text) return true;
    return false;
  }
  int CountLogsStartingWith(const std::string& prefix) const {
    int n = 0;
    // Searching backwards from position 0 can match just at the start.
    for (auto& m : logs)
      if (m.text.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  std::filesystem::path dataDir;
  std::unique_ptr<platform::World> world;
  platform::MemorySettings* settings = nullptr;
  std::vector<platform::LogMessage> logs;
  platform::Subscription logSub;
};

}  // namespace qor::test
