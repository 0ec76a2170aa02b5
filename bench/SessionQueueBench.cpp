// The cost of putting one result package in the queue on this machine's disk, with the flush
// of the file and of the folder that make it survive a crash: replacing the run's earlier
// package (a progress snapshot, then the final one) and adding the file of a new run (the
// file is removed again outside the timing, as a flush would).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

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

// A chapter's package: four challenges, the size of a real one.
SessionPackage ChapterPackage(const std::string& id) {
  SessionPackage p;
  p.session = {id, "2026-05-04T08:15:02Z", "2026-05-04T08:41:47Z", "qor-1807", true, "medium", "final", 2};
  p.activity = {1234.6f, 1688, 1402, 2};
  p.challenges = {{"SpeedUp", true}, {"KeepPace", false}, {"SlowDown", true}, {"Choice", true}};
  p.quiz = {7, 10};
  p.score = {2391.5f, 1.35f, 3229};
  p.client = {"1.0", "Android 14", "wifi"};
  return p;
}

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
