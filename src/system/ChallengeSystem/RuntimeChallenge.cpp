/*
 * Shared groundwork for the challenges: setup, pause and rewind handling, configured timings and
 * speed sampling. Derived classes call ReadTimings and SubscribeEvents from their Start and
 * advance `timer` themselves, while the handlers here switch `runChallenge` or move the timer
 * back.
 */
#include "system/ChallengeSystem/RuntimeChallenge.h"

#include <algorithm>

#include "platform/core/World.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/Misc/Configurations.h"

namespace qor {

void RuntimeChallenge::Setup(const ChallengeData& data) {
  challengeData = data;
  // The speaker takes its data by value, so later edits to `challengeData` do not reach it. A
  // second Setup also makes the openers available again.
  speaker = std::make_unique<FeedbackSpeaker>(challengeData);
}

float RuntimeChallenge::ScoredDuration() const {
  // A 60 s challenge with a 7 s delay gives 53 s; the floor keeps the result positive when the
  // delay exceeds the duration.
  return std::max(challengeData.duration - introDelay, MinScoredSeconds);
}

float RuntimeChallenge::LatestCruisingSpeed() const { return EventSystem::GetLatestCruisingSpeed(); }
float RuntimeChallenge::CurrentSpeed() const { return EventSystem::GetCurrentSpeed(); }
float RuntimeChallenge::ChallengeDistanceTotal() const { return EventSystem::GetChallengeDistanceTotal(); }
int RuntimeChallenge::Difficulty() const { return DifficultySystem::GetDifficulty(); }

void RuntimeChallenge::ReportEnd(bool won, const char* challengeType) {
  EventSystem::EndChallengeEvent(won, challengeType);
}

void RuntimeChallenge::SubscribeEvents(bool withRewind) {
  // The handlers capture `this`, so they must be removed before the challenge is gone.
  subscriptions().Add(EventSystem::PauseStateEvent().Subscribe(
      [this](const void* sender, const EventSignalStateEventArgs& e) { PauseStateListener(sender, e); }));
  if (withRewind)
    subscriptions().Add(AudioSystem::RewindCallback().Subscribe(
        [this](const void*, const RewindEventArgs& e) { Rewind(e.Seconds); }));
}

void RuntimeChallenge::PauseStateListener(const void*, const EventSignalStateEventArgs& e) {
  if (e.PauseState == PauseState::Paused) Pause();
  else if (e.PauseState == PauseState::Resumed) Play();
}

double RuntimeChallenge::Now() const { return world().clock().time; }

void RuntimeChallenge::ReadTimings() {
  feedbackGracePeriode = Configurations::ChallengeFeedbackGracePeriode();
  sampleInterval = Configurations::ChallengeSampleInterval();
  cumulativeSampleInterval = sampleInterval;
}

void RuntimeChallenge::SampleWhenDue(float speed, double now) {
  if (timer < cumulativeSampleInterval) return;
  speedSamples.push_back(speed);
  timeSamples.push_back(static_cast<float>(now));
  // Counted from the current timer, not the previous due time: with a 1 s interval, a sample at
  // 1.2 s makes the next due at 2.2 s. After a rewind, sampling waits until the timer reaches the
  // old due time again.
  cumulativeSampleInterval = timer + sampleInterval;
}

}  // namespace qor
