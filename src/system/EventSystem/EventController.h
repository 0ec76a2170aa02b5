#pragma once
// Plays one chapter: walks its media by cue number, picks the alternative the last outcome
// or answer selects, creates the object that runs the step and moves on when it reports its
// end. Keeps the resume position per chapter and broadcasts the pause state.
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "system/ContentCreation/NewMedia.h"
#include "system/EventSystem/EventData.h"
#include "system/EventSystem/EventProgress.h"
#include "system/EventSystem/PauseState.h"
#include "system/EventSystem/StoryEvents.h"

namespace qor {

class EventController : public platform::Component {
 public:
  using CruisingHandler = platform::Event<CruisingEnablerEventArgs>::Handler;

  EventData eventData;
  CruisingHandler cruisingEnablerCallback;
  int cueID = 0;
  std::vector<NewMedia> potentialMedia;
  MediaType currentMediaType = MediaType::Challenge;
  MediaType cachedMediaType = MediaType::Challenge;
  bool mediaWasCached = false;
  bool challengeOutcome = false;
  StoryChoiceIndicator storyChoiceIndicator = StoryChoiceIndicator::A;
  // The chapter being played: taken from the interface's focus once, at StartGameplay, and
  // kept for the run, so browsing while it plays never moves its progress.
  int storyId = 0;
  int chapterId = 0;
  float challengeDistanceTotal = 0;

  platform::Event<EventSignalStateEventArgs>& pauseStateEvent();

  // Receives the gameplay record of each tracking interval.
  void eventDataSetMethod(const void* sender, const EventDataEventArgs& e);
  void enableCruising();
  void disableCruising();

  void StartGameplay();
  void PauseGameplay(bool manually);
  void ResumeGameplay(bool manually);
  void StopGameplay();

  void BeginMediaEvent();
  void EndMediaEvent();
  void EndChallengeEvent(bool outcome, const std::string& challengeType);
  void EndStoryChoiceEvent(StoryChoiceIndicator answer);
  // Starts the choice countdown under this controller; one at a time.
  void UserPromptStoryChoice();

  // True while the chapter-end routine waits to show its prompt, and once it has.
  bool chapterEnding() const { return chapterEnding_; }
  bool chapterFinished() const { return chapterFinished_; }

  // The progress maps of the app run (lastStartingPoint, lastCueID, choices).
  static EventProgress& Progress();
  // Forget the focused chapter's position and answers / every chapter's.
  static void ResetChapter();
  static void ResetAllChapters();

 protected:
  void Awake() override;

 private:
  platform::Routine EndChapter();
  void CollectCandidates();
  void CreatePartPlayer(const NewMedia& media);
  void CreateChallengeInitializer(const NewMedia& media);
  void CreateStoryChoiceInitializer(const NewMedia& media);
  void SaveProgress();
  void Pause(bool manually, PauseReason reason);
  void RaisePauseState(PauseState state, PauseReason reason);
  void RaiseStepStarted(const NewMedia& media, StepRun run, StepChoice choice);

  bool chapterEnding_ = false;
  bool chapterFinished_ = false;
  platform::RoutineHandle endChapterRoutine_;
};

}  // namespace qor
