// The touch recogniser's cost per frame over a realistic finger: down, twenty frames of
// movement across the dead zone, up, and idle frames between touches (goal: at most 1 µs a frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "system/GUI/UserInputController.h"

namespace {

using qor::TouchPhase;
using qor::TouchRecord;

std::vector<std::vector<TouchRecord>> FingerFrames() {
  std::vector<std::vector<TouchRecord>> frames;
  frames.push_back({{TouchPhase::Began, {400, 500}}});
  for (int i = 1; i <= 20; ++i) frames.push_back({{TouchPhase::Moved, {400.0f - 15.0f * static_cast<float>(i), 500}}});
  frames.push_back({{TouchPhase::Ended, {100, 500}}});
  for (int i = 0; i < 8; ++i) frames.push_back({});
  return frames;
}

void BM_TouchRecogniserFrame(benchmark::State& state) {
  const auto frames = FingerFrames();
  qor::TouchRecogniser r;
  std::size_t i = 0;
  int reported = 0;
  for (auto _ : state) {
    const auto e = r.Frame(frames[i], 1.0f / 60.0f);
    reported += e.has_value();
    benchmark::DoNotOptimize(e);
    if (++i == frames.size()) i = 0;
  }
  state.counters["reports"] = reported;
}
BENCHMARK(BM_TouchRecogniserFrame);

}  // namespace
