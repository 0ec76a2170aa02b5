#pragma once
// Sets up a challenge step on its first frame: challenge mode (no rewinding, a short
// automatic-pause delay), the challenge's music and narration, and the runtime challenge
// of its type with its settings and intro delay.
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

 protected:
  void Start() override;
};

}  // namespace qor
