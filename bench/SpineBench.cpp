// Cost of the measurement spine: one frame of tracking with the autopilot (tick, detector,
// merge, cruising update), and one simulated minute of it. Reports per-frame nanoseconds
// and heap allocations per frame in the steady state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/World.h"
#include "platform/services/Random.h"
#include "system/Misc/Configurations.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace {
std::atomic<long long> g_allocations{0};
}

// Counting allocator: malloc behind operator new, free behind operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace qor;

struct Spine {
  platform::World world;
  Spine() {
    world.services().Emplace<platform::Random>(1);
    world.scene().CreateObject("Configurations").AddComponent<Configurations>();
    world.scene().CreateObject("System Manager").AddComponent<SystemManager>();
    SystemManager::InstantiateStructureSystems();
    SystemManager::SetUseDebugSpeed(true);
    SystemManager::InstantiateGameplaySystems();
    TrackingSystem::StartTracking();
    world.RunSeconds(60);  // past the grace and the first estimate: steady state
  }
};

void BM_SpineFrame(benchmark::State& state) {
  Spine spine;
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    spine.world.Frame(1.0f / 30);
    ++frames;
  }
  state.counters["allocs/frame"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
  state.counters["cruising_kmh"] = TrackingSystem::Controller()->cruisingSpeed() * 3.6;
}
BENCHMARK(BM_SpineFrame);

void BM_SimulatedMinute(benchmark::State& state) {
  Spine spine;
  for (auto _ : state) spine.world.RunFrames(1800, 30);
  state.SetLabel("1800 frames per iteration");
}
BENCHMARK(BM_SimulatedMinute)->Unit(benchmark::kMillisecond);

}  // namespace
