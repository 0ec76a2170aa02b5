/*
 * Steps a chapter through its cues. StartGameplay restores the stored position and BeginMediaEvent
 * picks the media for the current cue, creating a player, a challenge or a story choice as a child
 * object. EndChallengeEvent and EndStoryChoiceEvent record the result and go on to EndMediaEvent,
 * which advances the cue and either begins the next step or starts the EndChapter routine. The
 * steps share cueID, the last outcome and answer, and the type of the previous step, so these must
 * be set before the next step begins. Positions live in EventProgress and are written to the
 * stored settings.
 */
#include "system/EventSystem/EventController.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/services/Settings.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/ChallengeInitializer.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/DataCollection/DataCollection.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/LockScreen.h"
#include "system/GUI/PromptSystem.h"
#include "system/GUI/UpdateGUITimeline.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/BackgroundHelper.h"
#include "system/Misc/MediaPlayerObj.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/StoryChoiceSystem/StoryChoiceInitializer.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace qor {

using namespace platform;

namespace {

constexpr float kAutopauseDelayS = 15.0f;

platform::Settings* StoredSettings() { return World::Current().services().Find<platform::Settings>(); }

// Story 0 stands in when there is no GUI; the chapter lookup below does the same.
int FocusedStory() {
  auto* gui = GUIManager::Instance();
  return gui ? gui->storyInFocusID : 0;
}

int FocusedChapter() {
  auto* gui = GUIManager::Instance();
  return gui ? gui->chapterInFocusID : 0;
}

// The chapter timeline is the playmode time bar's clock (0 where no screens are shown).
float TimelineTime() { return UpdateGUITimeline::GetCurrentTime(); }
void ShowTimelineTime(float seconds) {
  if (auto* t = UpdateGUITimeline::Instance()) t->SetCurrentTime(seconds);
}

const std::vector<NewMedia>& Media() { return ContentLoaderSystem::MediaList(); }

// The first candidate whose `field` is `value`, or nullptr.
template <class T>
const NewMedia* FirstWith(const std::vector<NewMedia>& media, T NewMedia::*field, const T& value) {
  // The result points into `media` and is valid only until that vector changes. With several
  // matches the earliest in the list wins.
  auto found = std::find_if(media.begin(), media.end(), [&](const NewMedia& m) { return m.*field == value; });
  return found == media.end() ? nullptr : &*found;
}

}  // namespace

EventProgress& EventController::Progress() { return EventProgress::Current(); }

// Without a settings service nothing is loaded, and SaveProgress likewise does nothing.
void EventController::Awake() {
  if (auto* settings = StoredSettings()) Progress().Load(*settings);
}

Event<EventSignalStateEventArgs>& EventController::pauseStateEvent() { return EventSystem::PauseStateEvent(); }

// Adds up distance as speed times duration: 3 over 0.5 adds 1.5.
void EventController::eventDataSetMethod(const void* /*sender*/, const EventDataEventArgs& e) {
  eventData = e.EventData;
  challengeDistanceTotal += eventData.CurrentSpeed * eventData.TimeDuration;
}

void EventController::enableCruising() {
  if (cruisingEnablerCallback) cruisingEnablerCallback(this, CruisingEnablerEventArgs{true});
}

void EventController::disableCruising() {
  if (cruisingEnablerCallback) cruisingEnablerCallback(this, CruisingEnablerEventArgs{false});
}

// Raises two events for each change: the plain state first, then the story event that also carries
// the reason.
void EventController::RaisePauseState(PauseState state, PauseReason reason) {
  pauseStateEvent().Raise(this, EventSignalStateEventArgs{state});
  StoryEvents::S().pauseChanged.Raise(this, PauseChangedEventArgs{state, reason});
}

// Copies the focus into storyId and chapterId at the start, because the focus can move while the
// chapter plays and later saves must still name this chapter. The media must be loaded and the
// position restored before BeginMediaEvent, which reads both.
void EventController::StartGameplay() {
  auto& log = world().log();
  log.Info("Start Gameplay");
  storyId = FocusedStory();
  chapterId = FocusedChapter();
  chapterEnding_ = false;
  chapterFinished_ = false;
  SystemManager::InstantiateGameplaySystems();
  enableCruising();
  QorSessionFlow::OnGameplayStarted();
  // The loader is called with numbers one higher than the indexes used here: story 0, chapter 2
  // loads as 1 and 3.
  ContentLoaderSystem::LoadMediaAssets(storyId + 1, chapterId + 1);
  TrackingSystem::StartTracking();
  AutopauseSystem::SetManuallyPaused(false);
  AutopauseSystem::SetEnabled(true, kAutopauseDelayS);
  mediaWasCached = false;
  AudioSystem::AllowRewind(true);

  auto& progress = Progress();
  cueID = progress.lastCueID[storyId][chapterId];  // a chapter never played starts at cue 0
  // Looked up with find, so a chapter without a stored time starts at 0 and gets no entry from the
  // lookup.
  float startTime = 0;
  if (auto s = progress.lastStartingPoint.find(storyId); s != progress.lastStartingPoint.end())
    if (auto c = s->second.find(chapterId); c != s->second.end()) startTime = c->second;
  ShowTimelineTime(startTime);
  log.Info(Format("Start chapter from: P{0} at {1}", cueID, TimelineTime()));
  BeginMediaEvent();
}

// Rebuilds the list from copies, so the pointers BeginMediaEvent takes into it hold until the next
// call.
void EventController::CollectCandidates() {
  potentialMedia.clear();
  for (const auto& m : Media())
    if (m.cueID == cueID) potentialMedia.push_back(m);
}

// Starts the step at cueID. A single candidate runs according to its own type; several are
// alternatives, and the type of the step before decides how one is picked. Challenges and story
// choices create their initializer at once, while a part is held in `chosen` and created after the
// selection.
void EventController::BeginMediaEvent() {
  auto& log = world().log();
  AudioSystem::CleanUpAudioSources();
  if (auto* lock = LockScreen::Instance()) lock->AudioStart();
  log.Info("Begin Media Event");

  CollectCandidates();
  // Recovers from a position with no media, for example P12 in a chapter that ends at P9. Cue and
  // time go back to 0 together, on screen and in the stored progress, and the candidates are
  // collected again. The cueID > 0 test means an empty cue 0 goes straight to the error below.
  if (potentialMedia.empty() && cueID > 0) {
    log.Warning(Format("[QOR] Saved position P{0} is past the end of story {1}, chapter {2}. Starting the chapter "
                       "from the beginning.",
                       cueID, storyId, chapterId));
    cueID = 0;
    auto& progress = Progress();
    if (auto s = progress.lastCueID.find(storyId); s != progress.lastCueID.end()) s->second[chapterId] = 0;
    if (auto s = progress.lastStartingPoint.find(storyId); s != progress.lastStartingPoint.end())
      s->second[chapterId] = 0;
    ShowTimelineTime(0);
    SaveProgress();
    CollectCandidates();
  }
  if (potentialMedia.empty()) {
    log.Error(Format("[QOR] No media for P{0} in story {1}, chapter {2} ({3} media loaded). Nothing to play.", cueID,
                     storyId, chapterId, Media().size()));
    return;
  }
  for (const auto& m : potentialMedia) log.Info(ChallengeTypeName(m.challengeData.type));

  const NewMedia* chosen = nullptr;
  StepChoice choice = StepChoice::OnlyMedia;
  if (potentialMedia.size() == 1) {
    const auto& only = potentialMedia.front();
    switch (only.type) {
      case MediaType::Challenge:
        // Cruising is off during a challenge or story choice; the matching End method turns it on
        // again.
        disableCruising();
        CreateChallengeInitializer(only);
        RaiseStepStarted(only, StepRun::Challenge, choice);
        break;
      case MediaType::StoryChoice:
        disableCruising();
        CreateStoryChoiceInitializer(only);
        RaiseStepStarted(only, StepRun::StoryChoice, choice);
        break;
      case MediaType::Part: chosen = &only; break;
    }
  } else {
    // currentMediaType still describes the previous step here, as it is updated further down.
    // After a challenge the alternative is picked by outcome, after a story choice by answer, and
    // after a part by the stored choice.
    switch (currentMediaType) {
      case MediaType::Challenge:
        log.Info("Challenge!");
        choice = StepChoice::ByChallengeOutcome;
        chosen = FirstWith(potentialMedia, &NewMedia::challengeOutcome, challengeOutcome);
        break;
      case MediaType::StoryChoice:
        log.Info("Story Choice!");
        choice = StepChoice::ByStoryChoiceAnswer;
        chosen = FirstWith(potentialMedia, &NewMedia::indicator, storyChoiceIndicator);
        break;
      case MediaType::Part: {
        choice = StepChoice::ByStoredChoice;
        // Stays 0, the first alternative, when nothing is stored for this cue. The lookups use
        // find so that reading adds no entries.
        int index = 0;
        auto& choices = Progress().choices;
        if (auto s = choices.find(storyId); s != choices.end())
          if (auto c = s->second.find(chapterId); c != s->second.end())
            if (auto k = c->second.find(cueID); k != c->second.end()) index = k->second;
        // With two alternatives the valid indexes are 0 and 1, so a stored 2 is logged and
        // replaced by 0.
        if (index < 0 || index >= static_cast<int>(potentialMedia.size())) {
          // Answers stored by an older version of the content can point past today's
          // alternatives.
          log.Warning(Format("[QOR] Stored choice {0} at P{1} in story {2}, chapter {3} has no alternative ({4} "
                             "available). Playing the first.",
                             index, cueID, storyId, chapterId, potentialMedia.size()));
          index = 0;
        }
        chosen = &potentialMedia[static_cast<std::size_t>(index)];
        break;
      }
    }
    if (!chosen)
      log.Warning(Format("[QOR] No alternative of P{0} matches the last {1}. Nothing to play.", cueID,
                         currentMediaType == MediaType::StoryChoice ? "answer" : "outcome"));
  }
  if (chosen) {
    CreatePartPlayer(*chosen);
    RaiseStepStarted(*chosen, StepRun::Part, choice);
  }

  // Must follow the selection above, which needs the old value. The progression is saved at parts
  // only; a challenge or choice is remembered and saved with the next part. A challenge at P3
  // followed by a part at P4 is thus saved at P4 with the type Challenge.
  currentMediaType = potentialMedia.front().type;
  if (currentMediaType == MediaType::Part) {
    SaveGameManager::UpdateSavedDatForProgression(storyId, chapterId, cueID, TimelineTime(),
                                                  challengeOutcome, storyChoiceIndicator,
                                                  mediaWasCached ? cachedMediaType : MediaType::Part);
    mediaWasCached = false;
  } else {
    cachedMediaType = currentMediaType;
    mediaWasCached = true;
  }
}

void EventController::RaiseStepStarted(const NewMedia& media, StepRun run, StepChoice choice) {
  StoryEvents::S().stepStarted.Raise(
      this, StepStartedEventArgs{storyId, chapterId, cueID, media, run, choice, static_cast<int>(potentialMedia.size())});
}

// Players and initializers are children of this object, which is how StopGameplay finds and
// destroys them.
void EventController::CreatePartPlayer(const NewMedia& media) {
  auto& obj = gameObject().CreateChild(media.name);
  auto& player = obj.AddComponent<MediaPlayerObj>();
  player.media = media;
  player.storyId = storyId;
  player.chapterId = chapterId;
}

void EventController::CreateChallengeInitializer(const NewMedia& media) {
  auto& obj = gameObject().CreateChild("ChallengeInitializer");
  obj.AddComponent<ChallengeInitializer>().media = media;
}

void EventController::CreateStoryChoiceInitializer(const NewMedia& media) {
  auto& obj = gameObject().CreateChild("StoryChoiceInitializer");
  obj.AddComponent<StoryChoiceInitializer>().media = media;
}

void EventController::UserPromptStoryChoice() {
  if (StoryChoiceRuntime::Running()) return;  // a second press of the prompt button
  gameObject().CreateChild("Runtime StoryChoice").AddComponent<StoryChoiceRuntime>();
}

// Moves to the next cue and stores it with the current time before anything else starts, so the
// saved position names the step to come.
void EventController::EndMediaEvent() {
  cueID += 1;
  auto& progress = Progress();
  progress.lastCueID[storyId][chapterId] = cueID;
  progress.lastStartingPoint[storyId][chapterId] = TimelineTime();
  const auto& media = Media();
  // Takes the last entry's cue as the end of the chapter, which requires the highest cue to be
  // last in the list. If that is P9, finishing it makes cueID 10 and the chapter ends. The stored
  // cue is then 10, and unless it is reset, the next start goes through the restart from P0 in
  // BeginMediaEvent.
  if (media.empty() || media.back().cueID < cueID) {
    chapterEnding_ = true;
    endChapterRoutine_ = StartRoutine(EndChapter());
  } else {
    BeginMediaEvent();
  }
  // Runs after either branch, so it also covers what the next step changed in the progress.
  SaveProgress();
}

// Stores the outcome first and calls EndMediaEvent last, because the next step may be picked by
// that outcome. The result is noted in the run before the upload and the save to disk.
void EventController::EndChallengeEvent(bool outcome, const std::string& challengeType) {
  challengeOutcome = outcome;
  enableCruising();
  QorRun::NoteChallenge(challengeType.empty() ? "Challenge" : challengeType, outcome);
  QorUpload::SendProgress();
  DataCollection::SaveRunToDisk();
  AutopauseSystem::SetEnabled(true, kAutopauseDelayS);
  if (GUIManager::Instance()) GUIManager::AllowRewind(true);
  AudioSystem::AllowRewind(true);
  AudioSystem::FadeOutTrack(TrackType::Music);
  StoryEvents::S().challengeEnded.Raise(this, ChallengeEndedEventArgs{challengeType, outcome});
  EndMediaEvent();
}

void EventController::EndStoryChoiceEvent(StoryChoiceIndicator answer) {
  enableCruising();
  // Filed under the cue of the question itself, so it has to run before EndMediaEvent raises
  // cueID.
  Progress().choices[storyId][chapterId][cueID] = static_cast<int>(answer);
  storyChoiceIndicator = answer;
  // There may be no countdown, in which case the answer counts as given in time. noChoiceExit is
  // read before EndChoice closes the countdown.
  StoryChoiceRuntime* countdown = StoryChoiceRuntime::Running();
  const bool timedOut = countdown && countdown->noChoiceExit;
  if (countdown) countdown->EndChoice();
  QorTrace::Note("choice", Format("P{0} {1}{2}", cueID, std::string(StoryChoiceIndicatorName(answer)),
                                  std::string(timedOut ? " (time ran out)" : "")));
  StoryEvents::S().storyChoiceAnswered.Raise(this, StoryChoiceAnsweredEventArgs{cueID, answer, timedOut});
  AutopauseSystem::SetEnabled(true, kAutopauseDelayS);
  EndMediaEvent();
}

// Runs as a routine because it has to wait, one frame at a time, until the app has focus. Pause
// and sound come at once; the prompt and the chapterEnded event follow when focus is there.
// StopGameplay can cancel it during that wait.
Routine EventController::EndChapter() {
  world().log().Info("Chapter has ended");
  if (auto* lock = LockScreen::Instance()) lock->DisableLockScreen();
  // Passing true sets the manual pause flag, while the reason tells listeners that the chapter
  // ended.
  Pause(true, PauseReason::ChapterEnd);
  // Comes after Pause, so PauseAudio has already run when this sound starts.
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::ChapterFinished), false,
                         AudioFade::None, true);
  while (!BackgroundHelper::GetFocusState()) co_await NextFrame();
  if (auto* lock = LockScreen::Instance()) lock->AudioStop();
  UpdateGUITimeline::SetExitTime();
  // Set only after the wait, whereas chapterEnding_ is already true from the last step's end.
  chapterFinished_ = true;
  PromptSystem::DisplayPrompt(PromptIdentifier::CHAPTER_FINISHED);  // its handler closes the chapter
  StoryEvents::S().chapterEnded.Raise(this, ChapterEndedEventArgs{storyId, chapterId});
}

void EventController::PauseGameplay(bool manually) {
  Pause(manually, manually ? PauseReason::ByHand : PauseReason::Autopause);
}

// Shared by the pause button, autopause and the chapter end. An autopause leaves the manual flag
// as it was, and audio is paused before listeners are told.
void EventController::Pause(bool manually, PauseReason reason) {
  AudioSystem::PauseAudio();
  if (manually) AutopauseSystem::SetManuallyPaused(true);
  QorTrace::Note("pause", manually ? "by hand" : "autopause");
  RaisePauseState(PauseState::Paused, reason);
}

// Mirrors Pause. A resume by autopause does not clear a manual pause flag.
void EventController::ResumeGameplay(bool manually) {
  AudioSystem::ResumeAudio();
  if (manually) AutopauseSystem::SetManuallyPaused(false);
  QorTrace::Note("resume", manually ? "by hand" : "autopause");
  RaisePauseState(PauseState::Resumed, manually ? PauseReason::ByHand : PauseReason::Autopause);
}

// Ends play without finishing the chapter: audio is silenced, the time saved, tracking stopped and
// its history reset. The Stopped event is raised last, when the routine is cancelled and the child
// objects have been handed over for destruction.
void EventController::StopGameplay() {
  AudioSystem::PauseAudio();
  // The audio system resumes what it paused at its next resume; the stopped chapter's sounds
  // must not come back then, in the middle of the next chapter.
  if (auto* audio = AudioSystem::Instance())
    for (auto* source : audio->pausedByUs()) source->Stop();
  // The chapter that was playing, not whichever the pupil has browsed to since.
  SaveGameManager::SetSavedFocusedChapterTimeStamp(storyId, chapterId, TimelineTime());
  AutopauseSystem::SetEnabled(false, 0);
  TrackingSystem::StopTracking();
  TrackingSystem::ResetHistory();
  // A chapter end still waiting for focus must not show its prompt for a stopped chapter.
  endChapterRoutine_.Cancel();
  chapterEnding_ = false;
  // Covers the players, initializers and story choice countdown created as children here.
  for (const auto& child : gameObject().children()) world().scene().Destroy(child.get());
  RaisePauseState(PauseState::Stopped, PauseReason::Stop);
}

void EventController::SaveProgress() {
  if (auto* settings = StoredSettings()) Progress().Save(*settings);
}

// Acts on the chapter in focus, not on storyId and chapterId, so it can reset one that is not the
// last played.
void EventController::ResetChapter() {
  if (auto* settings = StoredSettings()) Progress().ResetChapter(*settings, FocusedStory(), FocusedChapter());
}

void EventController::ResetAllChapters() {
  if (auto* settings = StoredSettings()) Progress().ResetAll(*settings);
}

}  // namespace qor
