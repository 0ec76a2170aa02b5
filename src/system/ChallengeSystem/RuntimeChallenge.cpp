#include "system/ChallengeSystem/RuntimeChallenge.h"

#include "platform/core/World.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/EventSystem/EventSystem.h"

namespace qor {

float RuntimeChallenge::LatestCruisingSpeed() const { return EventSystem::GetLatestCruisingSpeed(); }
float RuntimeChallenge::CurrentSpeed() const { return EventSystem::GetCurrentSpeed(); }
float RuntimeChallenge::ChallengeDistanceTotal() const { return EventSystem::GetChallengeDistanceTotal(); }
int RuntimeChallenge::Difficulty() const { return DifficultySystem::GetDifficulty(); }

void RuntimeChallenge::ReportEnd(bool won, const char* challengeType) {
  EventSystem::EndChallengeEvent(won, challengeType);
}

void RuntimeChallenge::SubscribeEvents(bool withRewind) {
  subscriptions().Add(EventSystem::PauseStateEvent().Subscribe(
      [this](const void* sender, const EventSignalStateEventArgs& e) { PauseStateListener(sender, e); }));
  if (withRewind)
    subscriptions().Add(AudioSystem::RewindCallback().Subscribe(
        [this](const void*, const RewindEventArgs& e) { Rewind(e.Seconds); }));
}

double RuntimeChallenge::Now() const { return world().clock().time; }

}  // namespace qor
