#include "PhoneChoice.h"

#include <map>
#include <memory>

#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAppleMotionDetector.h"
#include "system/TrackingSystem/MotionDetectors/PedometerMountainMotionDetector.h"

namespace qor::sim {

using platform::PlatformKind;

void AddPhoneChoiceOptions(CLI::App& app, SimOptions& options) {
  const std::map<std::string, PlatformKind> platforms{{"android", PlatformKind::Android},
                                                      {"ios", PlatformKind::IPhone}};
  app.add_option("--platform", options.platform,
                 "The phone qor-sim stands in for: android (step sensors) or ios (pedometer distance packets)")
      ->transform(CLI::CheckedTransformer(platforms, CLI::ignore_case));
  app.add_option("--detector", options.detector,
                 "The motion detector: phone (the platform's own) or mountain (the accelerometer step detector)")
      ->check(CLI::IsMember({"phone", "mountain"}));
}

void ChoosePhoneDetector(const SimOptions& options) {
  if (options.detector == "mountain") {
    SystemManager::SetPhoneDetector([] { return std::make_shared<PedometerMountainMotionDetector>(); });
  } else if (options.platform == PlatformKind::IPhone) {
    SystemManager::SetPhoneDetector([] { return std::make_shared<PedometerAppleMotionDetector>(); });
  }
}

}  // namespace qor::sim
