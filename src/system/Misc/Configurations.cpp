#include "system/Misc/Configurations.h"

#include "platform/scene/SingleInstance.h"

namespace qor {

namespace {
// The properties assume an instance; a world without one reads the defaults.
const Configurations& Values() {
  if (auto* c = platform::SingleInstance<Configurations>::Get()) return *c;
  static const Configurations defaults;
  return defaults;
}
}  // namespace

Configurations* Configurations::Instance() { return platform::SingleInstance<Configurations>::Get(); }
float Configurations::ChallengeFeedbackGracePeriode() { return Values().challengeFeedbackGracePeriode; }
float Configurations::ChallengeSampleInterval() { return Values().challengeSampleInterval; }
const std::array<float, 3>& Configurations::ChallengeDifficulty() { return Values().challengeDifficulty; }
float Configurations::CruisingIntervalPeriod() { return Values().cruisingIntervalPeriod; }
float Configurations::CruisingGracePeriod() { return Values().cruisingGracePeriod; }
float Configurations::ChoiceCountdownDuration() { return Values().choiceDuration; }
float Configurations::UserHeight() { return Values().userHeight; }

}  // namespace qor
