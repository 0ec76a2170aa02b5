#pragma once
// The bridge between tracking and the story layer: keeps the latest tracking values, adds
// each interval to the run totals, samples the diagnostic trace and hands an EventData
// record to the event-data callbacks. Relays the cruising switch to tracking.
#include "platform/core/Event.h"
#include "system/EventSystem/EventData.h"
#include "system/EventSystem/PauseState.h"
#include "system/GameData/GameData.h"
#include "system/TrackingSystem/TrackingData.h"

namespace qor {

class GameDataManager {
 public:
  using EventDataCallback = platform::Event<EventDataEventArgs>::Handler;

  // Adds a callback that receives every new EventData record.
  void SetEventSystemCallback(EventDataCallback callback);
  // Switches cruising on or off in the tracking controller.
  void CruisingEnablerCallback(const void* sender, const CruisingEnablerEventArgs& e);
  // Called by the tracking controller for every merged record.
  void TrackingSystemCallback(const void* sender, const TrackingEventArgs& e);

  // A copy of the latest values.
  qor::GameData GameData() const { return gameData; }

 private:
  void CallEventSystem();

  qor::GameData gameData;
  platform::Event<EventDataEventArgs> eventDataCallbacks;
};

}  // namespace qor
