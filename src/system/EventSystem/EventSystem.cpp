/*
 * Forwards static calls to the one controller registered by Instantiate. Each operation looks the
 * controller up through Required at the moment of the call and does nothing, or returns a zero
 * value, when there is none. The pause broadcast takes another path: it belongs to the world and
 * needs no controller.
 */
#include "system/EventSystem/EventSystem.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

using namespace platform;

namespace {

// The broadcast outlives any one controller, so subscribers never hold a dangling event.
struct PauseBroadcast {
  Event<EventSignalStateEventArgs> event;
};

constexpr FacadeInfo kFacade{"[QOR] ", "EventSystem", "call EventSystem.Instantiate first"};
// Can return null, so callers test the result before using it.
EventController* Required(std::string_view operation) { return Require(EventSystem::Instance(), kFacade, operation); }

}  // namespace

EventController* EventSystem::Instance() { return SingleInstance<EventController>::Get(); }

// A repeated call returns before it looks at the callback, so a handler passed then is dropped.
void EventSystem::Instantiate(EventController::CruisingHandler cruisingEnablerCallback) {
  if (Instance()) return;
  auto& root = World::Current().scene().CreateObject("EventSystem");
  auto& controller = root.CreateChild("EventController").AddComponent<EventController>();
  // An empty handler must not overwrite one the controller already holds.
  if (cruisingEnablerCallback) controller.cruisingEnablerCallback = std::move(cruisingEnablerCallback);
  SingleInstance<EventController>::Register(&controller);
}

// The handler captures nothing and finds the controller when a record arrives. It can therefore be
// subscribed before Instantiate and holds no pointer that could dangle.
EventSystem::EventDataHandler EventSystem::EventDataSetter() {
  return [](const void* sender, const EventDataEventArgs& e) {
    if (auto* c = Required("EventDataSetter")) c->eventDataSetMethod(sender, e);
  };
}

// Skips Required, so subscribing before Instantiate works.
Event<EventSignalStateEventArgs>& EventSystem::PauseStateEvent() {
  return World::Current().Static<PauseBroadcast>().event;
}

void EventSystem::StartGameplay() {
  if (auto* c = Required("StartGameplay")) c->StartGameplay();
}
void EventSystem::PauseGameplay(bool manually) {
  if (auto* c = Required("PauseGameplay")) c->PauseGameplay(manually);
}
void EventSystem::ResumeGameplay(bool manually) {
  if (auto* c = Required("ResumeGameplay")) c->ResumeGameplay(manually);
}
void EventSystem::StopGameplay() {
  if (auto* c = Required("StopGameplay")) c->StopGameplay();
}
void EventSystem::EndMediaEvent() {
  if (auto* c = Required("EndMediaEvent")) c->EndMediaEvent();
}
void EventSystem::EndChallengeEvent(bool outcome, const std::string& challengeType) {
  if (auto* c = Required("EndChallengeEvent")) c->EndChallengeEvent(outcome, challengeType);
}
void EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator answer) {
  if (auto* c = Required("EndStoryChoiceEvent")) c->EndStoryChoiceEvent(answer);
}

// A result of 0 can mean either no controller or a speed of 0; callers that must tell them apart
// need Instance().
float EventSystem::GetLatestCruisingSpeed() {
  auto* c = Required("GetLatestCruisingSpeed");
  return c ? c->eventData.CruisingSpeed : 0.0f;
}
float EventSystem::GetCurrentSpeed() {
  auto* c = Required("GetCurrentSpeed");
  return c ? c->eventData.CurrentSpeed : 0.0f;
}
// Read from the controller itself, not from the latest record as the speeds are.
float EventSystem::GetChallengeDistanceTotal() {
  auto* c = Required("GetChallengeDistanceTotal");
  return c ? c->challengeDistanceTotal : 0.0f;
}
void EventSystem::UserPromptStoryChoice() {
  if (auto* c = Required("UserPromptStoryChoice")) c->UserPromptStoryChoice();
}

// Only stores the number; no step is started or ended here.
void EventSystem::SetCueID(int id) {
  if (auto* c = Required("SetCueID")) c->cueID = id;
}
// Returns a copy, which later records do not change.
EventData EventSystem::GetEventData() {
  auto* c = Required("GetEventData");
  return c ? c->eventData : EventData{};
}

}  // namespace qor
