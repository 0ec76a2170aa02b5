/*
 * Each static property reads its field anew from the object Values picks, the scene's instance or
 * the built-in defaults, so a changed field counts from the next read on.
 */
#include "system/Misc/Configurations.h"

#include "platform/scene/SingleInstance.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

namespace {
constexpr FacadeInfo kFacade{"[QOR] ", "Configurations",
                             "place one in the first scene; the default tuning values are read instead"};

// The properties assume an instance; a world without one reads the defaults.
const Configurations& Values(std::string_view property) {
  if (auto* c = Require(Configurations::Instance(), kFacade, property)) return *c;
  // Built at the first read without an instance and kept until the program ends, so references
  // into it stay valid.
  static const Configurations defaults;
  return defaults;
}
}  // namespace

Configurations* Configurations::Instance() { return platform::SingleInstance<Configurations>::Get(); }
float Configurations::ChallengeFeedbackGracePeriode() {
  return Values("ChallengeFeedbackGracePeriode").challengeFeedbackGracePeriode;
}
float Configurations::ChallengeSampleInterval() { return Values("ChallengeSampleInterval").challengeSampleInterval; }
// The reference points into the picked object; with an instance it lasts only as long as that
// component, so copy the array to keep it longer.
const std::array<float, 3>& Configurations::ChallengeDifficulty() {
  return Values("ChallengeDifficulty").challengeDifficulty;
}
float Configurations::CruisingIntervalPeriod() { return Values("CruisingIntervalPeriod").cruisingIntervalPeriod; }
float Configurations::CruisingGracePeriod() { return Values("CruisingGracePeriod").cruisingGracePeriod; }
float Configurations::ChoiceCountdownDuration() { return Values("ChoiceCountdownDuration").choiceDuration; }
float Configurations::UserHeight() { return Values("UserHeight").userHeight; }

}  // namespace qor
