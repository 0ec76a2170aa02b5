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
#include "BenchScreens.h"

namespace {

using namespace qor;

enum class HudState { Off, Closed, Open };

void Frame(benchmark::State& state, bool render) {
  const auto mode = static_cast<HudState>(state.range(0));
  bench::App app;
  if (!app.MainMenu()) {
    state.SkipWithError("no main menu");
    return;
  }
  app.world->RunSeconds(2);
  app.ConfirmPrompts();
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
}
// The draw list alone: what the overlay costs a frame in the window, where the GPU draws.
void BM_BuildWithDebugHud(benchmark::State& state) { Frame(state, false); }
// The draw list and the software render of a headless screenshot.
void BM_FrameWithDebugHud(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_BuildWithDebugHud)->ArgName("off_closed_open")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithDebugHud)->ArgName("off_closed_open")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
