/*
 * Prepares one challenge step and hands it over to the rest of the app. Start either sets the
 * challenge up at once or runs a coroutine that waits for a speed estimate, and both ways end in
 * Initialize. Initialize turns rewinding off, creates the challenge object with one runtime
 * component, starts music and narration, and raises challengeStarted last, so listeners receive a
 * challenge that is already configured. The media field must be filled before Start, because the
 * choice of path and the whole set-up read from it.
 */
#include "system/ChallengeSystem/ChallengeInitializer.h"

#include <algorithm>
#include <string>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/RuntimeChallenges/ChoiceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"
#include "system/DataCollection/DataCollection.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/TrackingSystem/TrackingController.h"

namespace qor {

// The cap keeps a long narration from using up the challenge: with a duration of 60, a narration
// of 20 s gives 12, while one of 5 s gives 5. A zero or negative duration gives 0, so the delay
// never turns negative through it.
float ChallengeInitializer::IntroDelayFor(float narrationSeconds, float duration) {
  if (duration <= 0) return 0;
  return std::min(narrationSeconds, duration * IntroDelayMaxFraction);
}

bool ChallengeInitializer::CruisingSpeedEstimated() {
  // The tracking controller never estimates below its low cut; below it there is no estimate.
  return EventSystem::GetLatestCruisingSpeed() >= TrackingController::kBaselineLowCutMs;
}

void ChallengeInitializer::Start() {
  // A choice challenge is not judged against the cruising speed.
  if (media.challengeData.choiceChallenge || CruisingSpeedEstimated())
    Initialize();
  else
    StartRoutine(WaitForCruisingSpeed());
}

platform::Routine ChallengeInitializer::WaitForCruisingSpeed() {
  auto& log = world().log();
  const std::string type(ChallengeTypeName(media.challengeData.type));
  log.Info("[Challenge WAIT] Type=" + type +
           " | no cruising speed estimated yet: cruising stays on and the challenge starts after the first "
           "estimate");
  waiting_ = true;
  // Pause states other than Paused and Resumed leave held_ as it was.
  subscriptions().Add(EventSystem::PauseStateEvent().Subscribe([this](const void*, const EventSignalStateEventArgs& e) {
    if (e.PauseState == PauseState::Paused) held_ = true;
    else if (e.PauseState == PauseState::Resumed) held_ = false;
  }));
  // The event controller switched cruising off when this step began.
  if (EventController* controller = EventSystem::Instance()) controller->enableCruising();
  // Both conditions must clear in the same frame: an estimate that arrives during a pause does not
  // start the challenge until gameplay resumes.
  const double since = world().clock().time;
  while (held_ || !CruisingSpeedEstimated()) co_await platform::NextFrame();
  // Ends the pause listening before set-up; from here on nothing in this class changes held_.
  subscriptions().Clear();
  waiting_ = false;
  // Speeds are kept in metres per second; the factor 3.6 is for display only, so 1.5 is logged as
  // 5.4 km/t.
  log.Info(platform::Format("[Challenge WAIT] Type={0} | first estimate {1:F1} km/t after {2:F1} s", type,
                            EventSystem::GetLatestCruisingSpeed() * 3.6f, world().clock().time - since));
  // Cruising was on only for the wait, so it goes off before the challenge begins.
  if (EventController* controller = EventSystem::Instance()) controller->disableCruising();
  Initialize();
}

void ChallengeInitializer::Initialize() {
  auto& log = world().log();
  log.Info("------------Challenge Initialized----------------");
  AudioSystem::AllowRewind(false);
  AutopauseSystem::SetEnabled(true, 5);
  // The event controller creates this object under itself; the challenge goes beside it.
  platform::GameObject* controllerObject = gameObject().parent();
  // Without an event controller the challenge stays under this object's own parent.
  if (EventController* controller = EventSystem::Instance()) controllerObject = &controller->gameObject();
  if (GUIManager::Instance()) GUIManager::AllowRewind(false);  // the rewind button waits out the challenge

  currentChallengeData = media.challengeData;
  const ChallengeData& data = currentChallengeData;
  // A choice challenge comes here without the estimate check, so this value may still lie below
  // the low cut.
  const float cruising = EventSystem::GetLatestCruisingSpeed();
  log.Info(platform::Format("[Challenge START] Type={0} | Baseline: {1:F1} km/t | Duration: {2}s",
                            std::string(ChallengeTypeName(data.type)), cruising * 3.6f, data.duration));

  platform::GameObject& challengeObject = world().scene().CreateObject(media.name, controllerObject);
  // Stays null when a speed challenge's type matches none of the cases below; the set-up is then
  // skipped and the event carries a null challenge.
  currentRuntimeChallenge = nullptr;
  // A choice challenge ignores both data.type and media.musicTrackPath; its intro music plays
  // once, whereas the music of a speed challenge loops.
  if (data.choiceChallenge) {
    if (!data.introMusic.empty())
      AudioSystem::PlayAudio(TrackType::Music, AudioSystem::LoadClip(data.introMusic), false, AudioFade::None, true);
    currentRuntimeChallenge = &challengeObject.AddComponent<ChoiceChallenge>();
  } else {
    if (!media.musicTrackPath.empty()) {
      if (auto music = AudioSystem::LoadClip(media.musicTrackPath))
        AudioSystem::PlayAudio(TrackType::Music, music, true, AudioFade::None, false);
      else
        log.Warning("ChallengeInitializer: music clip not found at path '" + media.musicTrackPath + "'");
    }
    switch (data.type) {
      case ChallengeType::SlowDown: currentRuntimeChallenge = &challengeObject.AddComponent<SlowDownChallenge>(); break;
      case ChallengeType::KeepPace: currentRuntimeChallenge = &challengeObject.AddComponent<KeepPaceChallenge>(); break;
      case ChallengeType::SpeedUp: currentRuntimeChallenge = &challengeObject.AddComponent<SpeedUpChallenge>(); break;
    }
  }

  // Remains 0 when there is no narration path or the clip cannot be loaded, so the challenge then
  // has no intro delay.
  float intro = 0;
  if (!media.narrativeTrackPath.empty()) {
    auto narration = AudioSystem::LoadClip(media.narrativeTrackPath);
    AudioSystem::PlayAudio(TrackType::Narrative, narration, false, AudioFade::None, false);
    if (narration) intro = IntroDelayFor(static_cast<float>(narration->length()), data.duration);
  }
  if (currentRuntimeChallenge) {
    currentRuntimeChallenge->Setup(data);
    // Set after Setup, so this value stands whatever Setup did to the field, and it matches the
    // intro sent with the event below.
    currentRuntimeChallenge->introDelay = intro;
  }
  StoryEvents::S().challengeStarted.Raise(
      this, ChallengeStartedEventArgs{media, data.type, cruising, data.duration, intro, currentRuntimeChallenge});
  // Recorded in metres per second, unlike the converted figure in the log.
  DataCollection::AddCHChruisingSpeed(cruising);
  DataCollection::AddCHCruisingSpeedStamp(static_cast<float>(world().clock().time));
}

}  // namespace qor
