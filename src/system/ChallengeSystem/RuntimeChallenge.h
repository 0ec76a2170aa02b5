#pragma once
// Base of the challenges that run inside a chapter step. The challenge initializer adds
// one, calls Setup and sets introDelay before the challenge's own Start.
//
// What a challenge reads from and reports to the story layer goes through the protected
// virtual operations below (the event system, the difficulty level); a test drives a
// challenge with speed traces by overriding them.
#include "platform/scene/Component.h"
#include "system/ContentCreation/ChallengeData.h"
#include "system/EventSystem/PauseState.h"

namespace qor {

class RuntimeChallenge : public platform::Component {
 public:
  bool _feedbackInitiated = false;  // the feedback routine has started
  bool _positiveFeedback = false;   // the last feedback given was praise
  bool _negativeFeedback = false;   // the last feedback given was a correction
  float introDelay = 0;             // s from the start before the pupil is judged

  virtual void Setup(const ChallengeData& challengeData) = 0;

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
  // Pause-state (and, when `withRewind`, rewind) handlers for the life of the challenge.
  virtual void SubscribeEvents(bool withRewind);
  void UnsubscribeEvents() { subscriptions().Clear(); }

  virtual void PauseStateListener(const void* sender, const EventSignalStateEventArgs& e) = 0;
  virtual void Rewind(float seconds) = 0;

  double Now() const;  // s since app start
};

}  // namespace qor
