// Frame cost of a running speed challenge: the same world frame with and without a keep-pace,
// speed-up or slow-down challenge judging a pupil who wanders in and out of the band (the
// feedback routine evaluates and logs every 3 s; no lines are authored, so nothing is heard).
// The difference between BM_ChallengeFrame/<kind> and BM_ChallengeFrame/none is what the
// challenge adds to a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "platform/core/World.h"
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"

using namespace qor;

namespace {

// Speed swinging ±30 % around 2 m/s over 20 s, its integral as the challenge distance.
template <class C>
class BenchChallenge : public C {
 public:
  float total = 0;

 protected:
  float Speed() const { return 2.0f + 0.6f * std::sin(static_cast<float>(this->world().clock().time) * 0.314f); }
  float LatestCruisingSpeed() const override { return 2.0f; }
  float CurrentSpeed() const override { return Speed(); }
  float ChallengeDistanceTotal() const override { return total; }
  int Difficulty() const override { return 1; }
  void ReportEnd(bool, const char*) override {}
  void Update() override {
    total += Speed() * this->world().clock().deltaTime;
    C::Update();
  }
};

template <class C>
void AddChallenge(platform::World& world, ChallengeType type) {
  ChallengeData data;
  data.type = type;
  data.duration = 1e7f;  // runs for the whole benchmark
  auto& c = world.scene().CreateObject("Challenge").AddComponent<BenchChallenge<C>>();
  c.Setup(data);
  c.introDelay = 10;
}

}  // namespace

static void BM_ChallengeFrame(benchmark::State& state) {
  auto world = std::make_unique<platform::World>();
  switch (state.range(0)) {
    case 1: AddChallenge<KeepPaceChallenge>(*world, ChallengeType::KeepPace); break;
    case 2: AddChallenge<SpeedUpChallenge>(*world, ChallengeType::SpeedUp); break;
    case 3: AddChallenge<SlowDownChallenge>(*world, ChallengeType::SlowDown); break;
    default: break;
  }
  world->RunSeconds(60);  // past the intro, the grace period and the first evaluations
  for (auto _ : state) world->Frame(1.0f / 30);
  static const char* const names[] = {"none", "KeepPace", "SpeedUp", "SlowDown"};
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_ChallengeFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
