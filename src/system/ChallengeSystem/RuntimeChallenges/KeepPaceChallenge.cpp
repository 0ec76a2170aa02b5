/*
 * Rewards time spent inside a speed band around the cruising speed. Each running Update refreshes
 * a moving average of the speed, and that average, not the raw value, is what counts towards the
 * band time and the feedback. A routine calls Evaluate periodically to compare the time gathered
 * with the time needed, and EndChallenge decides by the share of judged time in the band.
 */
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"

#include <algorithm>
#include <string>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DifficultySystem/DifficultyReferences.h"

namespace qor {

using platform::Format;

namespace {
// Converts m/s to km/h for the log lines; the judging stays in m/s.
constexpr float Kmh = 3.6f;
}

void KeepPaceChallenge::Start() {
  const float v = LatestCruisingSpeed();
  const float w = DifficultyReferences::KeepPace[DifficultyReferences::Clamp(Difficulty())];
  // A cruising speed of 2 m/s and a share of 0.25 give a band from 1.5 to 2.5 m/s.
  speedGoalMin = v * (1 - w);
  speedGoalMax = v * (1 + w);
  inBandTime = 0;
  scoredTime = 0;
  ReadTimings();
  SubscribeEvents(false);
  auto& log = world().log();
  log.Info("Challenge Baseline: Min " + platform::ShortestFloat(speedGoalMin) + " / Max " +
           platform::ShortestFloat(speedGoalMax));
  log.Info("Begin Keep pace Challenge");
  runChallenge = true;
}

// Mean of the frames from the last SmoothSeconds, kept as a running sum so the window need not be
// added up every frame. The three containers must change together.
void KeepPaceChallenge::UpdateSmoothed(double now, float speed) {
  smoothTimes.push_back(static_cast<float>(now));
  smoothSpeeds.push_back(speed);
  smoothSum_ += speed;
  // The newest entry stays even after a long gap, which keeps the divisor below at 1 or more.
  while (smoothTimes.size() > 1 && now - smoothTimes.front() > SmoothSeconds) {
    smoothSum_ -= smoothSpeeds.front();
    smoothTimes.pop_front();
    smoothSpeeds.pop_front();
  }
  smoothed = static_cast<float>(smoothSum_ / static_cast<double>(smoothSpeeds.size()));
}

void KeepPaceChallenge::Update() {
  if (!runChallenge || ended_) return;
  const float dt = world().clock().deltaTime;
  const double now = Now();
  const float speed = CurrentSpeed();
  timer += dt;
  UpdateSmoothed(now, speed);
  // Band time counts from the intro delay, while samples and the grace timer wait for
  // JudgingStartSeconds; the two starts are independent. The average is fed before either, so it
  // already has history when judging begins.
  if (timer >= introDelay) {
    scoredTime += dt;
    if (smoothed >= speedGoalMin && smoothed <= speedGoalMax) inBandTime += dt;
  }
  if (timer >= JudgingStartSeconds) {
    feedbackGracePeriodeTimer += dt;
    SampleWhenDue(speed, now);
  }
  if (timer >= challengeData.duration) {
    runChallenge = false;
    EndChallenge();
    return;
  }
  if (feedbackGracePeriodeTimer >= feedbackGracePeriode &&
      challengeData.duration - timer - feedbackGracePeriode > 0 && !_feedbackInitiated) {
    feedbackGracePeriodeTimer = 0;
    feedbackRoutine_ = StartRoutine(FeedbackRoutine());
  }
}

platform::Routine KeepPaceChallenge::FeedbackRoutine() {
  _feedbackInitiated = true;
  clearlyOutCount_ = 0;
  while (!ended_) {
    Evaluate();
    co_await platform::WaitSeconds(FeedbackPeriodSeconds);
  }
}

void KeepPaceChallenge::Evaluate() {
  const bool below = smoothed < speedGoalMin;
  const bool above = smoothed > speedGoalMax;
  const bool inBand = !below && !above;
  // Widens the band by BandGrace on both sides; a pupil just outside it gets neither praise nor
  // correction.
  const bool clearlyOut = smoothed < speedGoalMin * (1 - BandGrace) || smoothed > speedGoalMax * (1 + BandGrace);
  const float required = ScoredDuration() * KeepPaceWinFraction;
  const float rest = std::max(challengeData.duration - timer, 0.0f);
  // Expects nine tenths of the remaining time in the band. With 25 s required, 10 s gathered and
  // 16 s left, 10 + 14.4 falls short but 10 + 16 suffices: not on course, yet still winnable.
  const bool onCourse = required <= inBandTime + 0.9f * rest;
  const bool stillWinnable = required <= inBandTime + rest;
  const std::string state = below ? "for langsom" : above ? "for hurtig" : "i bånd";
  const char* verdict = onCourse ? "PÅ KURS" : stillWinnable ? "PRESSET" : "TABT";
  auto& log = world().log();
  log.Info(Format("[KeepPace] nu={0:F1} i [{1:F1},{2:F1}] km/t ({3}) | bånd-tid={4:F0}s/krav={5:F0}s, rest={6:F0}s → {7}",
                  smoothed * Kmh, speedGoalMin * Kmh, speedGoalMax * Kmh, state, inBandTime, required, rest,
                  std::string(verdict)));
  const double now = Now();
  if (inBand && onCourse) {
    clearlyOutCount_ = 0;
    if (!_positiveFeedback || now - lastPraiseAt >= FeedbackRepeatSeconds) {
      MarkPraise();
      log.Info("Positive Feedback");
      if (speaker && speaker->Praise(rest)) lastPraiseAt = now;
    }
  } else if (clearlyOut && stillWinnable) {
    // Corrects on the first clearly-out evaluation and then on every second one while the pupil
    // stays out. The count rises even if no line started, and any other state resets it.
    if (!_negativeFeedback || clearlyOutCount_ % 2 == 0) {
      MarkCorrection();
      log.Info("Negative Feedback (" + state + ")");
      if (speaker) speaker->Correct(below ? FeedbackKind::TooSlow : FeedbackKind::TooFast, rest);
    }
    ++clearlyOutCount_;
  } else {
    clearlyOutCount_ = 0;
  }
}

void KeepPaceChallenge::EndChallenge() {
  ended_ = true;
  feedbackRoutine_.Cancel();
  AudioSystem::StopFeedback();
  DataCollection::AddCHSpeed(speedSamples);
  DataCollection::AddCHSpeedStamps(timeSamples);
  // Divides by the time actually judged, not by ScoredDuration: 30 s in the band out of 50 s gives
  // 0.6. With practically no judged time the challenge is lost, which also avoids dividing by
  // zero.
  if (scoredTime > 0.01f) {
    fraction_ = inBandTime / scoredTime;
    won_ = fraction_ >= KeepPaceWinFraction;
  } else {
    fraction_ = 0;
    won_ = false;
  }
  world().log().Info(Format("[Challenge END] KeepPace → {0} | tid-i-bånd={1:P0} (krav {2:P0}) | bånd {3:F1}–{4:F1} km/t",
                            std::string(won_ ? "WIN" : "LOSE"), fraction_, KeepPaceWinFraction,
                            speedGoalMin * Kmh, speedGoalMax * Kmh));
  ReportEnd(won_, "KeepPace");
  UnsubscribeEvents();
  world().scene().Destroy(&gameObject());
}

}  // namespace qor
