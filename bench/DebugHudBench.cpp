// The debug overlay's share of a frame on the main menu at 540x960, with the overlay off
// (disabled), closed (its dot) and open (the whole panel): the draw list alone, as in the
// window, and with the software render of a headless screenshot. Open may add at most
// 0.5 ms to the window's frame, closed nothing measurable.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"
#include "platform/ui/SoftwareRenderer.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/View.h"
#include "system/Debug/DebugHud.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/FirstScene.h"

#ifndef QOR_BENCH_CONTENT
#define QOR_BENCH_CONTENT "content"
#endif

namespace {

using namespace qor;

enum class HudState { Off, Closed, Open };

void Frame(benchmark::State& state, bool render) {
  const auto mode = static_cast<HudState>(state.range(0));
  auto world = std::make_unique<platform::World>();
  const auto data = std::filesystem::temp_directory_path() / ("qor-hud-bench-" + std::to_string(::getpid()));
  {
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
    if (!world->RunUntil([] { return GUIManager::CurrentGUIState() == GUIState::MainMenu; }, 10)) {
      state.SkipWithError("no main menu");
      return;
    }
    world->RunSeconds(2);
  }
  auto& view = platform::CurrentView();
  view.SetWindow(540, 960);
  platform::SpriteStore sprites;
  DebugHud::PutTextures(sprites);
  platform::SoftwareRenderer renderer(540, 960, view.fonts(), sprites);
  DebugHud* hud = DebugHud::Instance();
  if (mode == HudState::Off) hud->SetEnabled(false);
  hud->open = mode == HudState::Open;
  for (auto _ : state) {
    view.Build();
    if (render) renderer.Render(view.drawList(), {0, 0, 0, 1});
    benchmark::DoNotOptimize(renderer.pixels().data());
  }
  state.counters["commands"] = static_cast<double>(view.drawList().size());
  world.reset();
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
// The draw list alone: what the overlay costs a frame in the window, where the GPU draws.
void BM_BuildWithDebugHud(benchmark::State& state) { Frame(state, false); }
// The draw list and the software render of a headless screenshot.
void BM_FrameWithDebugHud(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_BuildWithDebugHud)->ArgName("off_closed_open")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithDebugHud)->ArgName("off_closed_open")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
