#pragma once
// The receiver of the indoor-run data that the phone's health store sends through a native
// plugin (object "IndoorRun"): cumulative distance, steps, speed and stride, each with the
// interval it covers. New distance goes to the speed estimator as indoor packets.
//
// The health-store plugin is not part of this build: Begin reports so in State. Messages
// with fewer than four fields, or whose value, start or end is not a number, are logged and
// not counted.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/NativeMessages.h"

namespace qor {

class IndoorRun : public platform::Component, public platform::NativeMessageReceiver {
 public:
  static constexpr const char* ObjectName = "IndoorRun";
  static constexpr bool Compiled = false;

  struct Values {
    std::string State = "ikke startet";
    double DistanceM = 0;
    int Steps = 0;
    float SpeedMps = 0;
    float StrideM = -1;
    int Deliveries = 0;
    double lastDistance = -1;
  };
  static Values& values();
  static bool Running() { return values().State == "running"; }

  static void Begin();
  static void End() {}
  // Creates the persistent receiver object once.
  static void Ensure();

  static void HKState(const std::string& state);
  static void HKData(const std::string& msg);

  bool OnNativeMessage(const std::string& method, const std::string& param) override;
};

}  // namespace qor
