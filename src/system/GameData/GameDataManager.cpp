/*
 * Passes each tracking record on to the run totals, the trace and the story layer's callbacks. A
 * record is first copied into the stored values, then added to the totals and sampled, and only
 * then raised as an event, so a callback that reads the totals finds them already updated.
 */
#include "system/GameData/GameDataManager.h"

#include "system/GameData/RunRecordLink.h"
#include "system/GameData/RunTotals.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace qor {

void GameDataManager::SetEventSystemCallback(EventDataCallback callback) {
  // An empty handler is dropped here, so it never counts as a subscriber.
  if (callback) eventDataCallbacks.Add(std::move(callback));
}

void GameDataManager::CruisingEnablerCallback(const void* /*sender*/, const CruisingEnablerEventArgs& e) {
  if (!TrackingSystem::instance()) return;  // nothing to switch before tracking exists
  if (e.CruisingState) {
    TrackingSystem::EnableCruising();
  } else {
    TrackingSystem::DisableCruising();
  }
}

void GameDataManager::TrackingSystemCallback(const void* /*sender*/, const TrackingEventArgs& e) {
  const TrackingData& td = e.TrackingData;
  // The measured speed fills both this field and ObjectiveCurrentSpeed, while CurrentSpeed holds
  // the challenge speed.
  gameData.AverageSpeed = td.CurrentSpeed();
  gameData.CruisingSpeed = td.CruisingSpeed;
  gameData.CurrentSpeed = td.ChallengeSpeed();
  gameData.Distance = td.Distance;
  gameData.Steps = td.Steps;
  gameData.ObjectiveCurrentSpeed = td.CurrentSpeed();
  gameData.TimeDuration = td.TimeDuration;

  RunTotals::AddInterval(td.Distance, td.TimeDuration);
  RunRecordLink::QorTraceSample(td);
  CallEventSystem();
}

// Builds a fresh record from the stored values; AverageSpeed is not passed on.
void GameDataManager::CallEventSystem() {
  if (!eventDataCallbacks.HasSubscribers()) return;
  EventDataEventArgs args;
  args.EventData.Distance = gameData.Distance;
  args.EventData.Steps = gameData.Steps;
  args.EventData.TimeDuration = gameData.TimeDuration;
  args.EventData.CruisingSpeed = gameData.CruisingSpeed;
  args.EventData.CurrentSpeed = gameData.CurrentSpeed;
  args.EventData.ObjectiveCurrentSpeed = gameData.ObjectiveCurrentSpeed;
  args.EventData.DifficultySpeed = 0;
  eventDataCallbacks.Raise(this, args);
}

}  // namespace qor
