#pragma once
// Runs a speed challenge against a table-given speed trace instead of the event system: the
// trace is a function of challenge time, the challenge distance total is its integral, and
// the end report is captured.
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/World.h"
#include "support/TestWorld.h"
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"

namespace qor::test {

using SpeedTrace = std::function<float(float challengeTime)>;

inline SpeedTrace Constant(float v) {
  return [v](float) { return v; };
}
// `before` until challenge time `at`, then `after`.
inline SpeedTrace Step(float before, float at, float after) {
  return [=](float t) { return t < at ? before : after; };
}

struct EndReport {
  bool reported = false;
  bool won = false;
  std::string type;
  double atGameTime = 0;
  float timer = 0;
  float inBandTime = 0, scoredTime = 0, fraction = 0;  // keep pace
  float covered = 0, target = 0;                       // speed-up / slow-down
};

template <class C>
class TracedChallenge : public C {
 public:
  float cruising = 2.0f;
  int difficulty = 1;
  SpeedTrace trace = Constant(0);
  float total = 0;  // m, the integral of the trace
  EndReport* report = nullptr;

  using C::Evaluate;

 protected:
  float LatestCruisingSpeed() const override { return cruising; }
  float CurrentSpeed() const override { return trace(this->timer); }
  float ChallengeDistanceTotal() const override { return total; }
  int Difficulty() const override { return difficulty; }
  void ReportEnd(bool won, const char* type) override {
    report->reported = true;
    report->won = won;
    report->type = type;
    report->atGameTime = this->world().clock().time;
    report->timer = this->timer;
    if constexpr (std::is_base_of_v<KeepPaceChallenge, C>) {
      report->inBandTime = this->inBandTime;
      report->scoredTime = this->scoredTime;
      report->fraction = this->inBandFraction();
    } else {
      report->covered = this->distanceCovered;
      report->target = this->TargetDistance();
    }
  }
  // Tracking keeps counting while the challenge clock is held.
  void Update() override {
    total += trace(this->timer) * this->world().clock().deltaTime;
    C::Update();
  }
};

inline ChallengeData MakeChallenge(ChallengeType type, float duration) {
  ChallengeData d;
  d.type = type;
  d.duration = duration;
  return d;
}

// Adds a traced challenge to a new object, set up as the initializer does.
template <class C>
TracedChallenge<C>& AddTraced(platform::World& world, const ChallengeData& data, float introDelay, int difficulty,
                              SpeedTrace trace, EndReport& report, float cruising = 2.0f) {
  auto& obj = world.scene().CreateObject("Challenge");
  auto& c = obj.AddComponent<TracedChallenge<C>>();
  c.cruising = cruising;
  c.difficulty = difficulty;
  c.trace = std::move(trace);
  c.report = &report;
  c.Setup(data);
  c.introDelay = introDelay;
  return c;
}

// Runs frames at 30 fps until the challenge reports its end (or `maxSeconds`).
inline bool RunToEnd(platform::World& world, const EndReport& report, double maxSeconds = 300) {
  return world.RunUntil([&] { return report.reported; }, maxSeconds);
}

}  // namespace qor::test
