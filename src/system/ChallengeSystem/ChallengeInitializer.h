#pragma once
// Sets up a challenge step on its first frame: challenge mode (no rewinding, a short
// automatic-pause delay), the challenge's music and narration, and the runtime challenge
// of its type with its settings and intro delay.
//
// A speed challenge is judged against the pupil's cruising speed. When none has been estimated
// yet (a chapter resumed straight into a challenge, or a challenge before the first
// estimate of the app run), the initializer switches cruising back on and waits, held by
// the pause state like every step, until the first estimate arrives; then it switches
// cruising off again and sets the challenge up as above.
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "system/ChallengeSystem/RuntimeChallenge.h"
#include "system/ContentCreation/NewMedia.h"

namespace qor {

class ChallengeInitializer : public platform::Component {
 public:
  static constexpr float IntroDelayMaxFraction = 0.2f;

  NewMedia media;  // set by the event controller
  ChallengeData currentChallengeData;
  RuntimeChallenge* currentRuntimeChallenge = nullptr;

  // min(narration length, duration × IntroDelayMaxFraction); 0 without narration or duration.
  static float IntroDelayFor(float narrationSeconds, float duration);
  // Whether the cruising speed the challenge would be judged against has been estimated.
  static bool CruisingSpeedEstimated();

  // True while the initializer waits for the first cruising estimate.
  bool waitingForCruisingSpeed() const { return waiting_; }

 protected:
  void Start() override;

 private:
  // The challenge set-up proper, once a cruising speed exists.
  void Initialize();
  platform::Routine WaitForCruisingSpeed();

  bool waiting_ = false;
  bool held_ = false;  // gameplay paused while waiting
};

}  // namespace qor
