// The model stage and the story swipe: drawing one chapter model into its card texture at
// the card's size (goal: at most 2 ms a frame), and the frame in which a finger lifts after a
// swipe, which must already bring the next story's card forward (the frame's time is given).
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchScreens.h"
#include "platform/stage/Stage.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Input.h"
#include "system/ContentCreation/LowPolyData.h"
#include "system/ContentCreation/StoryData.h"
#include "system/GUI/LowPolySystem.h"
#include "system/GUI/StoryCard.h"

namespace {

using namespace qor;

void BM_RenderModelIntoCardTexture(benchmark::State& state, const char* path) {
  bench::App app;
  auto* stage = LowPolySystem::Instance();
  if (!stage) return state.SkipWithError("no model stage in the scene");
  LowPolyData data;
  data.modelPath = path;
  data.yPosition = 2.2f;
  data.CameraFOV = 35;
  StoryData story;
  story.texture = "LowPoly/Bench";
  stage->_AddModelToScene(data, story);
  if (stage->lowpolymodels.empty()) return state.SkipWithError("the model did not load");
  auto* turn = stage->gameObject().GetComponent<platform::Transform3D>();
  float angle = 0;
  int triangles = 0;
  for (auto _ : state) {
    angle += 0.8f;  // a frame's turn at 24 degrees a second
    turn->localRotation = platform::Mat3::AboutY(angle);
    triangles = stage->RenderNow();
    benchmark::ClobberMemory();
  }
  state.counters["triangles"] = triangles;
  state.counters["pixels"] = stage->textureWidth * stage->textureHeight;
}
BENCHMARK_CAPTURE(BM_RenderModelIntoCardTexture, ShipOfTheLine, "Models/Story1/Chapter1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderModelIntoCardTexture, FishingBoat, "Models/Story2/Chapter2")->Unit(benchmark::kMicrosecond);

// One swipe on the main menu: the finger goes down, crosses the screen in ten frames and
// lifts; only the lifting frame is timed. Swipes alternate left and right, waiting out the
// lock between them.
void BM_SwipeTouchUpToNewCardFrame(benchmark::State& state) {
  bench::App app;
  if (!app.MainMenu()) return state.SkipWithError("no main menu");
  app.world->RunSeconds(3);
  auto& view = app.view();
  view.SetWindow(1080, 1920);
  auto& input = platform::CurrentInput();
  bool left = true;
  int late = 0;
  for (auto _ : state) {
    const float from = left ? 800 : 280, to = left ? 280 : 800;
    view.Build();
    input.TouchDown({from, 1000});
    app.world->RunFrames(1, 60);
    for (int i = 1; i <= 10; ++i) {
      input.TouchMove({from + (to - from) * static_cast<float>(i) / 10, 1000});
      app.world->RunFrames(1, 60);
    }
    const int focus = GUIManager::GetStoryIDInFocus();
    input.TouchUp({to, 1000});
    const auto t0 = std::chrono::steady_clock::now();
    app.world->RunFrames(1, 60);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    // Within that frame the focus moved and the new front card was sent forward.
    auto* gui = GUIManager::Instance();
    StoryCard* front = gui && !gui->storyCardButtons.empty() ? gui->storyCardButtons.front() : nullptr;
    auto* a = front && front->backgroundImage ? front->backgroundImage->GetComponent<platform::Animator>() : nullptr;
    const bool forward = a && (a->TriggerPending("cardToFront") || a->CurrentStateName() == "Front");
    if (GUIManager::GetStoryIDInFocus() == focus || !forward) ++late;
    app.world->RunFrames(90, 60);  // the swipe lock and the card animations run out
    left = !left;
  }
  state.counters["late"] = late;
  if (late > 0) state.SkipWithError("a swipe did not reach the new card within its touch-up frame");
}
BENCHMARK(BM_SwipeTouchUpToNewCardFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace
