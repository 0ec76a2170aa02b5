#pragma once
// Tuning values of challenges, cruising speed and story choices; one per app, in the first
// scene. The static properties read the single instance; without one they read the
// defaults below, and the first such read in a world logs an error.
#include <array>

#include "platform/scene/Component.h"

namespace qor {

class Configurations : public platform::Component {
 public:
  float challengeFeedbackGracePeriode = 12;           // s
  float challengeSampleInterval = 1;                  // s
  std::array<float, 3> challengeDifficulty{0.15f, 0.3f, 0.45f};  // by difficulty level
  float cruisingIntervalPeriod = 10;                  // s
  float cruisingGracePeriod = 5;                      // s
  float choiceDuration = 60;                          // s
  float userHeight = 180;                             // cm

  static Configurations* Instance();
  static float ChallengeFeedbackGracePeriode();
  static float ChallengeSampleInterval();
  static const std::array<float, 3>& ChallengeDifficulty();
  static float CruisingIntervalPeriod();
  static float CruisingGracePeriod();
  static float ChoiceCountdownDuration();
  static float UserHeight();
};

}  // namespace qor
