#pragma once
// Static facade of the single event controller: what every other system calls to start,
// pause, resume and stop a chapter and to report the end of a step. Before Instantiate the
// operations do nothing, the speed and distance queries read 0 and GetEventData an empty
// record; the first such call in a world logs an error.
#include <string>

#include "platform/core/Event.h"
#include "system/EventSystem/EventController.h"
#include "system/EventSystem/MediaEventArgs.h"

namespace qor {

class EventSystem {
 public:
  using EventDataHandler = platform::Event<EventDataEventArgs>::Handler;

  // Creates "EventSystem" with the controller on its child "EventController", once; keeps the
  // cruising callback when one is given.
  static void Instantiate(EventController::CruisingHandler cruisingEnablerCallback);
  // The controller, or nullptr before Instantiate.
  static EventController* Instance();

  // A handler that passes each gameplay record on to the controller.
  static EventDataHandler EventDataSetter();
  // The pause-state broadcast; it exists before and after the controller.
  static platform::Event<EventSignalStateEventArgs>& PauseStateEvent();

  static void StartGameplay();
  static void PauseGameplay(bool manually);
  static void ResumeGameplay(bool manually);
  static void StopGameplay();

  static void EndMediaEvent();
  static void EndChallengeEvent(bool outcome, const std::string& challengeType);
  static void EndStoryChoiceEvent(StoryChoiceIndicator answer);
  // The pupil opened the answer cards: the choice countdown starts ("Runtime StoryChoice").
  static void UserPromptStoryChoice();

  static float GetLatestCruisingSpeed();
  static float GetCurrentSpeed();
  static float GetChallengeDistanceTotal();
  static void SetCueID(int id);
  // The latest gameplay record (read by the running challenge).
  static EventData GetEventData();
};

}  // namespace qor
