/*
 * Runs a challenge that is decided by distance covered. Start lets the derived class set its
 * speeds, Update keeps the clock and the distance, and a routine started once after the grace
 * period calls Evaluate at a fixed interval. The derived class supplies the win and losing tests,
 * so the same flow serves opposite goals.
 */
#include "system/ChallengeSystem/RuntimeChallenges/DistanceChallenge.h"

#include <algorithm>

#include "platform/core/World.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DifficultySystem/DifficultyReferences.h"

namespace qor {

void DistanceChallenge::Start() {
  speedSamples.clear();
  timeSamples.clear();
  armed = false;
  distanceCovered = 0;
  SetGoal(LatestCruisingSpeed(), DifficultyReferences::Clamp(Difficulty()));
  ReadTimings();
  SubscribeEvents(true);
  LogBegin();
  runChallenge = true;
}

void DistanceChallenge::Update() {
  if (!runChallenge || ended_) return;
  const float dt = world().clock().deltaTime;
  timer += dt;
  if (!armed && timer >= introDelay) {
    armed = true;
    // Metres covered during the intro delay are subtracted through this starting total.
    coveredStartTotal = ChallengeDistanceTotal();
  }
  if (armed) {
    distanceCovered = ChallengeDistanceTotal() - coveredStartTotal;
    feedbackGracePeriodeTimer += dt;
    if (timer >= cumulativeSampleInterval) SampleWhenDue(CurrentSpeed(), Now());
  }
  if (timer >= challengeData.duration) {
    runChallenge = false;
    EndChallenge();
    return;
  }
  if (feedbackGracePeriodeTimer >= feedbackGracePeriode && challengeData.duration - timer - feedbackGracePeriode > 0) {
    feedbackGracePeriodeTimer = 0;
    if (!_feedbackInitiated) feedbackRoutine_ = StartRoutine(FeedbackRoutine());
  }
}

platform::Routine DistanceChallenge::FeedbackRoutine() {
  _feedbackInitiated = true;
  while (!ended_) {
    Evaluate(CurrentSpeed());
    co_await platform::WaitSeconds(FeedbackPeriodSeconds);
  }
}

// Assumes the current speed holds to the end: 100 m covered at 2 m/s with 30 s left projects to
// 160 m. A switch between winning and losing is answered at once; the same verdict waits until
// FeedbackRepeatSeconds after the last line that started, whichever kind it was.
bool DistanceChallenge::Evaluate(float s) {
  const float rem = std::max(challengeData.duration - timer, 0.0f);
  const float projected = distanceCovered + s * rem;
  const float target = TargetDistance();
  const bool losing = LosingProjection(s, projected, target);
  LogEvaluation(projected, target, s, rem, losing);
  const double now = Now();
  const bool repeat = now - lastFeedbackAt >= FeedbackRepeatSeconds;
  auto& log = world().log();
  if (!losing) {
    if (repeat || !_positiveFeedback) {
      MarkPraise();
      log.Info("Positive Feedback");
      // The time moves just when a line started, so a refused line is tried again at the next
      // evaluation if the repeat time has already passed.
      if (speaker && speaker->Praise(rem)) lastFeedbackAt = now;
    }
  } else if (repeat || !_negativeFeedback) {
    MarkCorrection();
    log.Info("Negative Feedback");
    if (speaker && speaker->Correct(CorrectionKind(), rem)) lastFeedbackAt = now;
  }
  return losing;
}

void DistanceChallenge::EndChallenge() {
  ended_ = true;
  // The routine is cancelled before the audio is stopped, so it cannot start another line
  // afterwards.
  feedbackRoutine_.Cancel();
  AudioSystem::StopFeedback();
  DataCollection::AddCHSpeed(speedSamples);
  DataCollection::AddCHSpeedStamps(timeSamples);
  const float target = TargetDistance();
  won_ = Wins(distanceCovered, target);
  LogEnd(target);
  // The result and samples are stored before this call because the next step begins inside it.
  ReportEnd(won_, TypeName());
  UnsubscribeEvents();
  world().scene().Destroy(&gameObject());
}

}  // namespace qor
