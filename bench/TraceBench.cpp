// The diagnostic trace's two costs on the main loop: one sample (once per tracking interval)
// and assembling a batch of 30 samples, 20 events and 120 log lines (every 30 s). Goals: a
// sample at most 2 µs, a batch at most 100 µs.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/World.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorTrace.h"

using namespace qor;

namespace {

struct TracedRun {
  platform::World world;
  TracedRun() {
    world.services().Emplace<platform::Random>(7);
    platform::DeviceInfo device;
    device.operatingSystem = "Android 14";
    device.deviceModel = "Pixel 7";
    world.services().Emplace<platform::DeviceInfo>(device);
    world.services().Set<platform::Settings>(std::make_unique<platform::MemorySettings>());
    QorTrace::MarkDebugDevice();
    QorRun::Begin("qor-1807", 2, 1);
  }
  static TrackingData Interval(int i) {
    TrackingData d;
    d.Distance = 1.37f + static_cast<float>(i % 7) * 0.01f;
    d.ChallengeDistance = d.Distance;
    d.TimeDuration = 1.02f;
    d.CruisingSpeed = 1.318f;
    return d;
  }
};

}  // namespace

static void BM_TraceOneSample(benchmark::State& state) {
  TracedRun run;
  int i = 0;
  for (std::size_t n = 0; n < QorTrace::MaxBuffered; ++n) QorTrace::Sample(TracedRun::Interval(i++));  // full: steady state
  for (auto _ : state) {
    QorTrace::Sample(TracedRun::Interval(i++));
    run.world.clock().realtimeSinceStartup += 1.0;
  }
}
BENCHMARK(BM_TraceOneSample);

static void BM_TraceBatchOf30Samples20Events120LogLines(benchmark::State& state) {
  TracedRun run;
  for (int i = 0; i < 30; ++i) QorTrace::Sample(TracedRun::Interval(i));
  for (int i = 0; i < 19; ++i) QorTrace::Note(i % 2 ? "pause" : "resume", i % 2 ? "autopause" : "by hand");
  for (int i = 0; i < 120; ++i)
    QorTrace::LogLine("[Fart] Setting 4 valgt (hybrid), vindue 3 s -- kadence 112/min, egne skridt " + std::to_string(i));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string batch = QorTrace::BatchJson(1, false, 30, 20, 120);
    bytes = batch.size();
    benchmark::DoNotOptimize(batch);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TraceBatchOf30Samples20Events120LogLines);
