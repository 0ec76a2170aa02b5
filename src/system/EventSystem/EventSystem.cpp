#include "system/EventSystem/EventSystem.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"

namespace qor {

using namespace platform;

namespace {

// The broadcast outlives any one controller, so subscribers never hold a dangling event.
struct PauseBroadcast {
  Event<EventSignalStateEventArgs> event;
};

}  // namespace

EventController* EventSystem::Instance() { return SingleInstance<EventController>::Get(); }

void EventSystem::Instantiate(EventController::CruisingHandler cruisingEnablerCallback) {
  if (Instance()) return;
  auto& root = World::Current().scene().CreateObject("EventSystem");
  auto& controller = root.CreateChild("EventController").AddComponent<EventController>();
  if (cruisingEnablerCallback) controller.cruisingEnablerCallback = std::move(cruisingEnablerCallback);
  SingleInstance<EventController>::Register(&controller);
}

EventSystem::EventDataHandler EventSystem::EventDataSetter() {
  return [](const void* sender, const EventDataEventArgs& e) {
    if (auto* c = Instance()) c->eventDataSetMethod(sender, e);
  };
}

Event<EventSignalStateEventArgs>& EventSystem::PauseStateEvent() {
  return World::Current().Static<PauseBroadcast>().event;
}

void EventSystem::StartGameplay() {
  if (auto* c = Instance()) c->StartGameplay();
}
void EventSystem::PauseGameplay(bool manually) {
  if (auto* c = Instance()) c->PauseGameplay(manually);
}
void EventSystem::ResumeGameplay(bool manually) {
  if (auto* c = Instance()) c->ResumeGameplay(manually);
}
void EventSystem::StopGameplay() {
  if (auto* c = Instance()) c->StopGameplay();
}
void EventSystem::EndMediaEvent() {
  if (auto* c = Instance()) c->EndMediaEvent();
}
void EventSystem::EndChallengeEvent(bool outcome, const std::string& challengeType) {
  if (auto* c = Instance()) c->EndChallengeEvent(outcome, challengeType);
}
void EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator answer) {
  if (auto* c = Instance()) c->EndStoryChoiceEvent(answer);
}

float EventSystem::GetLatestCruisingSpeed() {
  auto* c = Instance();
  return c ? c->eventData.CruisingSpeed : 0.0f;
}
float EventSystem::GetCurrentSpeed() {
  auto* c = Instance();
  return c ? c->eventData.CurrentSpeed : 0.0f;
}
float EventSystem::GetChallengeDistanceTotal() {
  auto* c = Instance();
  return c ? c->challengeDistanceTotal : 0.0f;
}
void EventSystem::SetCueID(int id) {
  if (auto* c = Instance()) c->cueID = id;
}
EventData EventSystem::GetEventData() {
  auto* c = Instance();
  return c ? c->eventData : EventData{};
}

}  // namespace qor
