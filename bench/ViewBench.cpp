// The view layer on the authored screens: building the draw list of the busiest screen
// (options over the main menu), one animation step of the whole tree, a software render at
// 540x960, and the app from an empty world to the main menu's first frame (headless, so the
// splash costs its frames, not its authored length). Release builds only give real figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"
#include "platform/ui/Animator.h"
#include "platform/ui/SoftwareRenderer.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/View.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/FirstScene.h"
#include "system/Misc/StartupManager.h"

#ifndef QOR_BENCH_CONTENT
#define QOR_BENCH_CONTENT "content"
#endif

namespace {

using namespace qor;

struct App {
  std::unique_ptr<platform::World> world = std::make_unique<platform::World>();
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("qor-view-bench-" + std::to_string(::getpid()));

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
  // The busiest screen: the options menu over the main menu, its animations run out.
  void Busiest() {
    MainMenu();
    world->RunSeconds(1.5);
    GUIManager::TransitionToOptionsMenu();
    world->RunSeconds(1.5);
  }
  platform::View& view() { return world->Static<platform::View>(); }
};

void BM_DrawListBusiestScreen(benchmark::State& state) {
  App app;
  app.Busiest();
  auto& view = app.view();
  view.SetWindow(540, 960);
  view.Build();
  for (auto _ : state) {
    view.Build();
    benchmark::DoNotOptimize(view.drawList().data());
  }
  state.counters["commands"] = static_cast<double>(view.drawList().size());
}
BENCHMARK(BM_DrawListBusiestScreen)->Unit(benchmark::kMicrosecond);

void BM_AnimatorStepWholeTree(benchmark::State& state) {
  App app;
  app.Busiest();
  std::vector<platform::Animator*> animators;
  app.world->scene().ForEachObject([&](platform::GameObject& o) {
    if (auto* a = o.GetComponent<platform::Animator>()) animators.push_back(a);
  });
  for (auto _ : state)
    for (auto* a : animators) a->Tick(1.0f / 30);
  state.counters["animators"] = static_cast<double>(animators.size());
}
BENCHMARK(BM_AnimatorStepWholeTree)->Unit(benchmark::kMicrosecond);

void BM_SoftwareRender540x960(benchmark::State& state) {
  App app;
  app.Busiest();
  auto& view = app.view();
  view.SetWindow(540, 960);
  view.Build();
  platform::SpriteStore sprites;
  sprites.SetRoot(QOR_CONTENT_SPRITES);
  platform::SoftwareRenderer renderer(540, 960, view.fonts(), sprites);
  renderer.Render(view.drawList(), {0, 0, 0, 1});  // glyphs and sprites cached, as in a running app
  for (auto _ : state) {
    renderer.Render(view.drawList(), {0, 0, 0, 1});
    benchmark::DoNotOptimize(renderer.pixels().data());
  }
}
BENCHMARK(BM_SoftwareRender540x960)->Unit(benchmark::kMillisecond);

// From an empty world to the first drawn frame of the main menu: the start sequence, the
// screens, the catalogue, the splash's frames and one software render.
void BM_StartToMainMenuFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    App app;
    app.MainMenu();
    auto& view = app.view();
    view.SetWindow(540, 960);
    view.Build();
    platform::SpriteStore sprites;
    sprites.SetRoot(QOR_CONTENT_SPRITES);
    platform::SoftwareRenderer renderer(540, 960, view.fonts(), sprites);
    renderer.Render(view.drawList(), {0, 0, 0, 1});
    benchmark::DoNotOptimize(renderer.pixels().data());
  }
}
BENCHMARK(BM_StartToMainMenuFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
