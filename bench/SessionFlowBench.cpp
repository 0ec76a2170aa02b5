// The session flow's share of the app. While a chapter plays the flow only keeps its run
// record, the progress clock waiting on the hidden runner and the prompt service ready; the
// first pair of benchmarks measures a frame of the main loop with and without those (the
// difference is the flow's cost per gameplay frame). The last plays a whole demo chapter as
// qor-sim does, through the flow's chapter end with the virtual pupil answering the prompt, the
// boost quiz and the cards, the submit to a class server on the loopback address and its answer
// ("realtime" counter: simulated seconds per wall second, start-up and network included), once
// measured by the phone's sensors as qor-sim does by default and once by the simulated detector.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "ChapterRun.h"
#include "SimHost.h"
#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/GUI/PromptSystem.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

constexpr float kFrameS = 1.0f / 30;

fs::path Folder(const char* what) {
  const fs::path folder = fs::temp_directory_path() / (std::string("qor-bench-") + what + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void Services(platform::World& world, const fs::path& folder) {
  world.services().Emplace<platform::Files>(folder);
  world.services().Set<platform::Settings>(std::make_unique<platform::MemorySettings>());
  world.services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
}

// qor-sim's summary goes to stdout; the benchmark's own table must stay readable.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

// A frame of a main loop that carries nothing: the floor the next one is read against.
static void BM_FrameWithoutTheFlow(benchmark::State& state) {
  const fs::path folder = Folder("frame-bare");
  {
    platform::World world;
    Services(world, folder);
    world.Frame(kFrameS);
    for (auto _ : state) world.Frame(kFrameS);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_FrameWithoutTheFlow);

// The same frame while a run records: the runner with its offer and the progress clock
// waiting, the prompt service set up, the run record open.
static void BM_FrameWithTheFlowDuringAChapter(benchmark::State& state) {
  const fs::path folder = Folder("frame-flow");
  {
    platform::World world;
    Services(world, folder);
    PromptSystem::Instantiate();
    QorRunnerBoot::Boot();
    QorRun::Begin("qor-1807", 1, 1);
    QorUpload::StartProgressClock();
    world.Frame(kFrameS);
    for (auto _ : state) world.Frame(kFrameS);
    if (!QorRun::IsActive()) state.SkipWithError("the run ended during the frames");
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_FrameWithTheFlowDuringAChapter);

// Story 1, chapter 1 from start to the server's answer, as `qor-sim --story 1 --chapter 1
// --join MP4R --name Ida --server ...` plays it.
static void BM_WholeChapterThroughTheFlowToLoopback(benchmark::State& state) {
  test::LoopbackHttpServer server;
  server.Script("/api/v1/join",
                {200, {},
                 R"({"participant_id":41,"participant_token":"c0ffee00c0ffee00c0ffee00c0ffee00","accepted_username":"Ida",)"
                 R"("class":{"name":"7.a","school":"Kløverdalskolen"},"event":{"name":"Løbeugen","ends_at":"2026-12-31T22:59:59Z"}})",
                 "application/json"});
  server.Script("/api/v1/sessions",
                {200, {}, R"({"session_id":"x","accepted":true,"points":3229,"message":"Modtaget"})", "application/json"});
  double simulated = 0, cpu = 0;
  for (auto _ : state) {
    const std::clock_t cpuStart = std::clock();
    const fs::path folder = Folder("chapter-flow");
    sim::SimOptions o;
    o.quiet = true;
    o.debugSpeed = state.range(0) == 1;  // the simulated detector instead of the phone's sensors
    o.dataDir = folder.string();
    o.contentDir = QOR_BENCH_CONTENT;
    o.contentAudioDir = QOR_CONTENT_AUDIO;
    sim::ChapterOptions chapter;
    chapter.story = 1;
    chapter.chapter = 1;
    chapter.classOptions.server = server.BaseUrl();
    chapter.classOptions.joinCode = "MP4R";
    chapter.classOptions.name = "Ida";
    int rc = 0;
    {
      sim::SimHost host(o);
      if (!host.error().empty()) {
        state.SkipWithError(host.error().c_str());
        break;
      }
      {
        QuietStdout quiet;
        sim::PhoneOptions phone;
        phone.sensorThread = false;  // as qor-sim runs it
        rc = sim::RunChapter(host, phone, chapter);
      }
      simulated += host.world().clock().time;
    }
    cpu += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
    if (rc != 0) {
      state.SkipWithError("the chapter did not end with the server's answer");
      break;
    }
  }
  state.counters["realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  // Simulated seconds per second of the process's processor time (all its threads): what the
  // chapter costs when no wait for another thread or the network holds it up.
  state.counters["per_cpu_s"] = cpu > 0 ? simulated / cpu : 0;
}
BENCHMARK(BM_WholeChapterThroughTheFlowToLoopback)->ArgName("autopilot")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
