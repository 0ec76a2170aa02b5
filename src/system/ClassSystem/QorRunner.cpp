/*
 * Creates one host object on demand, runs routines on it and turns start and focus events into
 * upload offers. The pointer to it is kept in the world's statics and cleared on destruction, so a
 * later Instance call builds a new host.
 */
#include "system/ClassSystem/QorRunner.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/TrackingSystem/MotionCheck.h"

namespace qor {

namespace {

struct RunnerState {
  QorRunner* instance = nullptr;
};

RunnerState& state() { return platform::World::Current().Static<RunnerState>(); }

}  // namespace

QorRunner& QorRunner::Instance() {
  auto& s = state();
  if (!s.instance) {
    platform::GameObject& host = platform::World::Current().scene().CreateObject(ObjectName);
    host.SetDontDestroyOnLoad();
    s.instance = &host.AddComponent<QorRunner>();
  }
  return *s.instance;
}

platform::RoutineHandle QorRunner::Run(platform::Routine routine) { return Instance().StartRoutine(std::move(routine)); }

void QorRunner::Start() {
  MotionCheck::AddWatchdog();
  if (offerAtStart) QorUpload::OfferPending("app-start", 3);
}

void QorRunner::OnApplicationFocus(bool hasFocus) {
  if (hasFocus) QorUpload::OfferPending("foreground", 1);
}

void QorRunner::OnDestroy() {
  // Looks the state up without creating it, and leaves the pointer alone if it names another host.
  if (auto* s = world().statics().Find<RunnerState>(); s && s->instance == this) s->instance = nullptr;
}

// The flag is set in time because Start waits for the first frame.
void QorRunnerBoot::Boot() { QorRunner::Instance().offerAtStart = true; }

}  // namespace qor
