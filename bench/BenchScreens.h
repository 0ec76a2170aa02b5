#pragma once
// The app on its authored screens for the view benchmarks: a world with headless services,
// the first scene built from the screen file, and its data folder removed afterwards.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"
#include "platform/ui/View.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/PromptSystem.h"
#include "system/GUI/PromptViews.h"
#include "system/Misc/FirstScene.h"

#ifndef QOR_BENCH_CONTENT
#define QOR_BENCH_CONTENT "content"
#endif

namespace qor::bench {

struct App {
  std::unique_ptr<platform::World> world = std::make_unique<platform::World>();
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("qor-bench-screens-" + std::to_string(::getpid()));

  App() {
    auto& s = world->services();
    s.Emplace<platform::Random>(1);
    std::filesystem::create_directories(data);
    s.Emplace<platform::Files>(data);
    s.Emplace<platform::Accelerometer>();
    s.Emplace<platform::DeviceInfo>();
    s.Set<platform::Settings>(std::make_unique<platform::MemorySettings>());
    s.Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(
        std::vector<std::filesystem::path>{QOR_BENCH_CONTENT, QOR_CONTENT_AUDIO}, &world->log()));
    FirstScene::Build(*world, {}, std::string(QOR_BENCH_CONTENT) + "/Screens/Screens.json");
  }
  ~App() {
    world.reset();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
  }
  bool MainMenu() {
    return world->RunUntil([] { return GUIManager::CurrentGUIState() == GUIState::MainMenu; }, 10);
  }
  // Confirms the prompts that are open (the first start's tutorial), so a screen is measured
  // without the dialog and the blur behind it.
  void ConfirmPrompts() {
    if (!PromptSystem::Exists()) return;
    auto& c = PromptSystem::Instance();
    for (int i = 0; i < 10 && c.AnyPromptOpen(); ++i) {
      PromptView* v = c.warningGUI && c.warningGUI->Showing() ? static_cast<PromptView*>(c.warningGUI) : c.choiceGUI;
      if (!v || !v->Showing()) break;
      v->Confirmed();
      world->RunFrames(1);
    }
    world->RunSeconds(1);  // the backdrop fades out
  }
  // The busiest screen: the options menu over the main menu, its animations run out.
  void Busiest() {
    MainMenu();
    world->RunSeconds(1.5);
    GUIManager::TransitionToOptionsMenu();
    world->RunSeconds(1.5);
  }
  platform::View& view() { return world->Static<platform::View>(); }
};

}  // namespace qor::bench
