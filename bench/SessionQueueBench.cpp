// The cost of putting one result package in the queue on this machine's disk, with the flush
// of the file and of the folder that make it survive a crash: replacing the run's earlier
// package (a progress snapshot, then the final one) and adding the file of a new run (the
// file is removed again outside the timing, as a flush would).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "BenchPackages.h"
#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "system/ClassSystem/SessionQueue.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

// A world whose data folder is a fresh folder in the system's temporary folder, removed at
// the end.
struct QueueWorld {
  fs::path folder = fs::temp_directory_path() / ("qor-bench-queue-" + std::to_string(::getpid()));
  platform::World world;
  QueueWorld() {
    fs::remove_all(folder);
    world.services().Emplace<platform::Files>(folder);
  }
  ~QueueWorld() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

using qor::bench::ChapterPackage;

}  // namespace

static void BM_QueueEnqueueReplacingTheRunsFile(benchmark::State& state) {
  QueueWorld q;
  const SessionPackage p = ChapterPackage("3f2c8a6e-51b4-4d0e-9a7c-2b1e6f4d8c90");
  for (auto _ : state) {
    if (!SessionQueue::Enqueue(p)) state.SkipWithError("enqueue failed");
  }
}
BENCHMARK(BM_QueueEnqueueReplacingTheRunsFile)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_QueueEnqueueANewRun(benchmark::State& state) {
  QueueWorld q;
  SessionPackage p = ChapterPackage("");
  int n = 0;
  for (auto _ : state) {
    p.session.id = "run-" + std::to_string(n++);
    if (!SessionQueue::Enqueue(p)) state.SkipWithError("enqueue failed");
    state.PauseTiming();  // the queue holds a few runs, as on a phone, not thousands
    SessionQueue::Delete(SessionQueue::PathFor(p.session.id));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QueueEnqueueANewRun)->Unit(benchmark::kMillisecond)->UseRealTime();
