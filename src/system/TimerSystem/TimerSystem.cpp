/*
 * Forwards static calls to the one registered TimerController, with `Required` looking it up and
 * reporting a miss. Instantiate leaves the timer stopped at 0, so Play must follow before time
 * counts; Resume alone does not start it.
 */
#include "system/TimerSystem/TimerSystem.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

namespace {
constexpr FacadeInfo kFacade{"[QOR] ", "TimerSystem", "call TimerSystem.Instantiate first"};
TimerController* Required(std::string_view operation) { return Require(TimerSystem::Controller(), kFacade, operation); }
}  // namespace

// Looks up without a report, so Instantiate can test for a timer without logging a missing one.
TimerController* TimerSystem::Controller() { return platform::SingleInstance<TimerController>::Get(); }

void TimerSystem::Instantiate() {
  if (Controller()) return;
  auto& obj = platform::World::Current().scene().CreateObject("TimerSystem");
  auto& timer = obj.AddComponent<TimerController>();
  // This registration is what Controller() finds; without it the next Instantiate would create
  // another timer.
  platform::SingleInstance<TimerController>::Register(&timer);
  timer.Setup();
}

void TimerSystem::Pause() {
  if (auto* t = Required("Pause")) t->Pause();
}
void TimerSystem::Play() {
  if (auto* t = Required("Play")) t->Play();
}
void TimerSystem::Stop() {
  if (auto* t = Required("Stop")) t->Stop();
}
void TimerSystem::Resume() {
  if (auto* t = Required("Resume")) t->Resume();
}
float TimerSystem::GetTime() {
  auto* t = Required("GetTime");
  return t ? t->GetTime() : 0.0f;
}
void TimerSystem::SetTime(float value) {
  if (auto* t = Required("SetTime")) t->SetTime(value);
}

}  // namespace qor
