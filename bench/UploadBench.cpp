// Sending the queue: 100 waiting result packages flushed to a class server on the loopback
// address, one post at a time in the queue's order, each file deleted once the server has
// taken it. The frames are pumped as fast as the main loop would run them; the packages are
// queued outside the timing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BenchPackages.h"
#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/services/Files.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

constexpr int kPackages = 100;

SessionPackage QueuedPackage(int i) {
  char started[32];
  std::snprintf(started, sizeof started, "2026-05-04T08:%02d:%02dZ", i / 60, i % 60);
  return qor::bench::ChapterPackage("run-" + std::to_string(i), started, "2026-05-04T09:41:47Z");
}

}  // namespace

static void BM_UploadFlushHundredPackagesToLoopback(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("qor-bench-upload-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  test::LoopbackHttpServer server;
  server.Script("/api/v1/sessions",
                {200, {}, R"({"session_id":"x","accepted":true,"points":3229,"message":"ok"})", "application/json"});
  {
    platform::World world;
    world.services().Emplace<platform::Files>(folder);
    world.services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    world.services().Emplace<platform::HttpService>(platform::HttpService::Settings{}, &world.log());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.participantToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    d.className = "7.a";

    for (auto _ : state) {
      state.PauseTiming();
      for (int i = 0; i < kPackages; ++i) SessionQueue::Enqueue(QueuedPackage(i));
      state.ResumeTiming();
      bool done = false, ok = false;
      QorUpload::Flush([&](bool o, const std::string&) { done = true, ok = o; });
      while (!done) world.Frame(1.0f / 60);
      if (!ok || SessionQueue::Count() != 0) state.SkipWithError("the flush did not send every package");
    }
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_UploadFlushHundredPackagesToLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
