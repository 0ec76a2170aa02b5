#include "SimHost.h"

#include <cstdio>
#include <filesystem>

#include "ContentRoots.h"
#include "PhoneChoice.h"

#include "platform/assets/AssetStore.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"
#include "platform/storage/DataFolderStorage.h"
#include "platform/text/Format.h"
#include "system/Misc/FirstScene.h"
#include "system/Misc/StartupManager.h"

namespace qor::sim {

using namespace platform;

SimHost::SimHost(const SimOptions& options) : options_(options) {
  const std::filesystem::path dataDir =
      options.dataDir.empty() ? Files::DefaultDataFolder() : std::filesystem::path(options.dataDir);
  const auto assetRoots = FindContentRoots(options, &error_);
  if (!assetRoots) return;
  Files::CreateFolder(dataDir);

  world_ = std::make_unique<World>();
  auto& w = *world_;
  if (!options.quiet) {
    logSub_ = w.log().Subscribe([](const void*, const LogMessage& m) {
      const char* tag = m.level == LogLevel::Warning ? "W " : m.level == LogLevel::Error ? "E " : "";
      std::printf("[%8.2f] %s%s\n", m.gameTime, tag, m.text.c_str());
    });
  }

  auto& services = w.services();
  services.Emplace<Random>(options.seed);
  services.Emplace<Files>(dataDir);
  services.Emplace<Accelerometer>();
  DeviceInfo device;
  device.operatingSystem = "Linux (qor-sim)";
  device.deviceModel = "Virtual pupil";
  device.platform = options.platform;
  services.Emplace<DeviceInfo>(device);
  ChoosePhoneDetector(options);
  // The stored settings and the credential store live in the data folder, so progress
  // carries over between runs on the same folder.
  if (!DataFolderStorage::Install(w, dataDir, &error_)) {
    error_ = "the data folder " + dataDir.string() + " cannot be used: " + error_;
    services.Set<Settings>(std::make_unique<MemorySettings>());
  }

  // Assets: the content root first, then the audio generated from the built content, so a
  // content folder may bring its own clips and fall back to the built ones.
  services.Set<AssetStore>(std::make_unique<AssetStore>(*assetRoots, &w.log()));

  FirstScene::Build(w, {}, options.screens);
}

SimHost::~SimHost() {
  world_.reset();
}

bool SimHost::RunStartup(double maxSeconds) {
  const bool done = world_->RunUntil(
      [] {
        auto* s = StartupManager::Instance();
        return s && s->sequenceDone();
      },
      maxSeconds, kFps);
  if (!done) std::fprintf(stderr, "qor-sim: the start sequence did not finish\n");
  return done;
}

}  // namespace qor::sim
