#include "system/TimerSystem/TimerSystem.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"

namespace qor {

TimerController* TimerSystem::Controller() { return platform::SingleInstance<TimerController>::Get(); }

void TimerSystem::Instantiate() {
  if (Controller()) return;
  auto& obj = platform::World::Current().scene().CreateObject("TimerSystem");
  auto& timer = obj.AddComponent<TimerController>();
  platform::SingleInstance<TimerController>::Register(&timer);
  timer.Setup();
}

void TimerSystem::Pause() {
  if (auto* t = Controller()) t->Pause();
}
void TimerSystem::Play() {
  if (auto* t = Controller()) t->Play();
}
void TimerSystem::Stop() {
  if (auto* t = Controller()) t->Stop();
}
void TimerSystem::Resume() {
  if (auto* t = Controller()) t->Resume();
}
float TimerSystem::GetTime() {
  auto* t = Controller();
  return t ? t->GetTime() : 0.0f;
}
void TimerSystem::SetTime(float value) {
  if (auto* t = Controller()) t->SetTime(value);
}

}  // namespace qor
