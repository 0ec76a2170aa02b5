#pragma once
// The headless host: a world with headless services, the first scene's objects, and the
// log printed with simulated time stamps.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/World.h"
#include "platform/services/DeviceInfo.h"

namespace qor::sim {

struct SimOptions {
  bool debugSpeed = false;
  float speedKmh = 8;
  double seconds = 120;
  std::string dataDir;
  std::string contentDir;
  std::string contentAudioDir;
  std::uint64_t seed = 1;
  bool quiet = false;  // no log lines, only summaries
  // The phone qor-sim stands in for (it decides the measurement path) and the detector
  // registered at chapter starts: "phone" (the platform's own) or "mountain" (the
  // accelerometer step detector).
  platform::PlatformKind platform = platform::PlatformKind::Android;
  std::string detector = "phone";
  std::string screens;  // the screen file built into the first scene; empty: none (qor-sim)
};

class SimHost {
 public:
  explicit SimHost(const SimOptions& options);
  ~SimHost();

  platform::World& world() { return *world_; }
  // Empty when the host is ready; else why it cannot run (no content found, a data folder it
  // cannot use).
  const std::string& error() const { return error_; }
  const SimOptions& options() const { return options_; }

  // Runs frames until the start sequence has handed over to the main menu; false, with a
  // message on stderr, when it has not within `maxSeconds`.
  bool RunStartup(double maxSeconds = 10);

  static constexpr float kFps = 30;

 private:
  SimOptions options_;
  std::unique_ptr<platform::World> world_;
  platform::Subscription logSub_;
  std::string error_;
};

}  // namespace qor::sim
