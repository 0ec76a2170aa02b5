#pragma once
// Base of the challenges that run inside a chapter step. The challenge initializer adds
// one, calls Setup and sets introDelay before the challenge's own Start.
//
// What a challenge reads from and reports to the story layer goes through the protected
// virtual operations below (the event system, the difficulty level); a test drives a
// challenge with speed traces by overriding them.
#include <memory>
#include <vector>

#include "platform/scene/Component.h"
#include "system/ChallengeSystem/Feedback/FeedbackSpeaker.h"
#include "system/ContentCreation/ChallengeData.h"
#include "system/EventSystem/PauseState.h"

namespace qor {

class RuntimeChallenge : public platform::Component {
 public:
  bool _feedbackInitiated = false;  // the feedback routine has started
  bool _positiveFeedback = false;   // the last feedback given was praise
  bool _negativeFeedback = false;   // the last feedback given was a correction
  float introDelay = 0;             // s from the start before the pupil is judged
  static constexpr float MinScoredSeconds = 0.1f;

  ChallengeData challengeData;
  std::unique_ptr<FeedbackSpeaker> speaker;
  bool runChallenge = false;
  float timer = 0;  // s of challenge time
  float feedbackGracePeriode = 0, feedbackGracePeriodeTimer = 0;
  float sampleInterval = 0, cumulativeSampleInterval = 0;
  std::vector<float> speedSamples, timeSamples;  // research data, one per sample interval

  void Setup(const ChallengeData& data);
  void Play() { runChallenge = true; }
  void Pause() { runChallenge = false; }
  // The duration after the intro delay, at least MinScoredSeconds.
  float ScoredDuration() const;

 protected:
  void MarkPraise() {
    _positiveFeedback = true;
    _negativeFeedback = false;
  }
  void MarkCorrection() {
    _positiveFeedback = false;
    _negativeFeedback = true;
  }

  virtual float LatestCruisingSpeed() const;     // m/s
  virtual float CurrentSpeed() const;            // m/s
  virtual float ChallengeDistanceTotal() const;  // m
  virtual int Difficulty() const;                // 0-2
  // Hands the outcome to the event controller, which begins the next step in this call.
  virtual void ReportEnd(bool won, const char* challengeType);
  // Pause-state (and, when `withRewind`, rewind) handlers for the life of the challenge:
  // a pause holds the challenge clock, a rewind takes it back.
  virtual void SubscribeEvents(bool withRewind);
  void UnsubscribeEvents() { subscriptions().Clear(); }

  void PauseStateListener(const void* sender, const EventSignalStateEventArgs& e);
  void Rewind(float seconds) { timer = timer > seconds ? timer - seconds : 0; }

  double Now() const;  // s since app start

  // Sample interval and feedback grace period from the configuration.
  void ReadTimings();
  // Records `speed` (m/s) at `now` once a sample interval of challenge time has passed.
  void SampleWhenDue(float speed, double now);
};

}  // namespace qor
