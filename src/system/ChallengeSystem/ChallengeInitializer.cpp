#include "system/ChallengeSystem/ChallengeInitializer.h"

#include <algorithm>
#include <string>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/Misc/AutopauseSystem.h"

namespace qor {

float ChallengeInitializer::IntroDelayFor(float narrationSeconds, float duration) {
  if (duration <= 0) return 0;
  return std::min(narrationSeconds, duration * IntroDelayMaxFraction);
}

void ChallengeInitializer::Start() {
  auto& log = world().log();
  log.Info("------------Challenge Initialized----------------");
  AudioSystem::AllowRewind(false);
  AutopauseSystem::SetEnabled(true, 5);
  // The event controller creates this object under itself; the challenge goes beside it.
  platform::GameObject* controllerObject = gameObject().parent();
  if (EventController* controller = EventSystem::Instance()) controllerObject = &controller->gameObject();
  // PENDING: GUIManager.AllowRewind(false)

  currentChallengeData = media.challengeData;
  const ChallengeData& data = currentChallengeData;
  const float cruising = EventSystem::GetLatestCruisingSpeed();
  log.Info(platform::Format("[Challenge START] Type={0} | Baseline: {1:F1} km/t | Duration: {2}s",
                            std::string(ChallengeTypeName(data.type)), cruising * 3.6f, data.duration));

  platform::GameObject& challengeObject = world().scene().CreateObject(media.name, controllerObject);
  currentRuntimeChallenge = nullptr;
  if (data.choiceChallenge) {
    if (!data.introMusic.empty())
      AudioSystem::PlayAudio(TrackType::Music, AudioSystem::LoadClip(data.introMusic), false, AudioFade::None, true);
    // PENDING: ChoiceChallenge: currentRuntimeChallenge = &challengeObject.AddComponent<ChoiceChallenge>()
    log.Warning("ChallengeInitializer: no choice challenge runtime for '" + media.name + "'");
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

  float intro = 0;
  if (!media.narrativeTrackPath.empty()) {
    auto narration = AudioSystem::LoadClip(media.narrativeTrackPath);
    AudioSystem::PlayAudio(TrackType::Narrative, narration, false, AudioFade::None, false);
    if (narration) intro = IntroDelayFor(static_cast<float>(narration->length()), data.duration);
  }
  if (currentRuntimeChallenge) {
    currentRuntimeChallenge->Setup(data);
    currentRuntimeChallenge->introDelay = intro;
  }
  StoryEvents::S().challengeStarted.Raise(
      this, ChallengeStartedEventArgs{media, data.type, cruising, data.duration, intro, currentRuntimeChallenge});
  // PENDING: DataCollection.AddCHChruisingSpeed(cruising)
  // PENDING: DataCollection.AddCHCruisingSpeedStamp(seconds since app start)
}

}  // namespace qor
