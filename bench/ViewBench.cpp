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
#include "BenchScreens.h"

namespace {

using namespace qor;

using bench::App;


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
