/*
 * Turns two command line options into the simulated platform and the motion detector.
 * AddPhoneChoiceOptions fills the SimOptions during parsing, so ChoosePhoneDetector has to run
 * after it.
 */
#include "PhoneChoice.h"

#include <memory>

#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAppleMotionDetector.h"
#include "system/TrackingSystem/MotionDetectors/PedometerMountainMotionDetector.h"

namespace qor::sim {

using platform::PlatformKind;

void AddPhoneChoiceOptions(CLI::App& app, SimOptions& options) {
  app.add_option_function<std::string>(
         "--platform",
         [&options](const std::string& name) {
           // The membership check below lets only the two names through, so anything but "ios" is
           // "android".
           options.platform = name == "ios" ? PlatformKind::IPhone : PlatformKind::Android;
         },
         "The phone qor-sim stands in for: android (step sensors, the default) or ios (pedometer distance packets)")
      ->check(CLI::IsMember({"android", "ios"}));
  app.add_option("--detector", options.detector,
                 "The motion detector: phone (the platform's own) or mountain (the accelerometer step detector)")
      ->check(CLI::IsMember({"phone", "mountain"}));
}

void ChoosePhoneDetector(const SimOptions& options) {
  // Mountain is tested first and therefore wins on either platform. For "phone" on Android nothing
  // is registered here.
  if (options.detector == "mountain") {
    SystemManager::SetPhoneDetector([] { return std::make_shared<PedometerMountainMotionDetector>(); });
  } else if (options.platform == PlatformKind::IPhone) {
    SystemManager::SetPhoneDetector([] { return std::make_shared<PedometerAppleMotionDetector>(); });
  }
}

}  // namespace qor::sim
