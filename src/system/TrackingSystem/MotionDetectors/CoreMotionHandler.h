#pragma once
// The receiving side of the iOS pedometer plugin: the scene object "CoreMotionHandler" takes
// the plugin's text messages (cumulative distance, pace and cadence, step count, whether
// distance is available, start errors) and keeps what the iOS detector reads each frame.
// LatestTimeStamp rises once per distance update taken, so the detector sees each update
// once.
//
// Messages that cannot be true are logged and leave the values as they were: parameters that
// are not numbers in the invariant form, missing fields, distances beyond MaxDistanceM, and a
// cumulative distance that goes back (the next update then measures from the lower value).
#include <limits>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/NativeMessages.h"

namespace qor {

class CoreMotionHandler : public platform::Component, public platform::NativeMessageReceiver {
 public:
  static constexpr const char* ObjectName = "CoreMotionHandler";
  static constexpr float MinUpdateGapS = 0.5f;
  static constexpr double MaxDistanceM = 1e6;  // a pedometer total beyond this is garbage

  double DistanceTraveled = 0;
  float LatestTimeStamp = std::numeric_limits<float>::lowest();
  int StepsTaken = 0;
  float NativeSpeedMps = -1;
  float NativeCadence = -1;
  float NativeSpeedTime = -100;
  bool CoreMotionUsed = true;

  void StartCoreMotion(bool resumed);
  void StopCoreMotion();

  // The plugin's messages.
  void DistanceUpdate(const std::string& param);
  void PaceUpdate(const std::string& param);
  void StepCountReturned(const std::string& param);
  void IsDistanceAvailableReturned(const std::string& param);
  void ErrorOnStart(const std::string& param);
  void DistanceReturned(const std::string& param);

  bool OnNativeMessage(const std::string& method, const std::string& param) override;

  bool start = false;
  float timer = 0;
  bool didGetUpdate = false;
  double previousDistanceUpdate = 0, distanceUpdate = 0;
  float previousUpdateTime = 0;
  bool establishBaseline = true;

 protected:
  void Update() override;
};

}  // namespace qor
