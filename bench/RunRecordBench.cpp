// The cost of closing a run: building its package (with the points), checking it and
// writing its JSON text, for a chapter with four challenges; and reading a queued package
// back from its text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/World.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Random.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;

namespace {

// A world holding a recorded chapter: 1234.56 m, four challenges, quiz 7 of 10.
struct RecordedRun {
  platform::World world;
  RecordedRun() {
    world.services().Emplace<platform::Random>(7);
    platform::DeviceInfo device;
    device.operatingSystem = "Android 14";
    world.services().Emplace<platform::DeviceInfo>(device);
    QorRun::Begin("qor-1807", 2, 1);
    QorRun::SetTotals(1234.56f, 1688.2f, 1401.7f);
    QorRun::NoteChallenge("SpeedUp", true);
    QorRun::NoteChallenge("KeepPace", false);
    QorRun::NoteChallenge("SlowDown", true);
    QorRun::NoteChallenge("Choice", true);
    QorRun::SetQuiz(7, 10);
    world.Frame(1605);
  }
};

}  // namespace

static void BM_RunPackageBuildScoreValidateWrite(benchmark::State& state) {
  RecordedRun run;
  for (auto _ : state) {
    const SessionPackage p = QorRun::Build(true, SessionBlock::Final);
    auto problem = QorRun::Validate(p);
    std::string text = SessionPackageJson::Write(p);
    benchmark::DoNotOptimize(problem);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RunPackageBuildScoreValidateWrite);

static void BM_RunPackageRead(benchmark::State& state) {
  RecordedRun run;
  const std::string text = SessionPackageJson::Write(QorRun::Build(true, SessionBlock::Final));
  for (auto _ : state) {
    auto p = SessionPackageJson::Read(text);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_RunPackageRead);
