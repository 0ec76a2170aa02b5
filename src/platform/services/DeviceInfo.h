#pragma once
// Device and app facts, filled in by the host. The platform kind decides the measurement
// path: the Android step sensors, or the pedometer's distance packets on an iPhone.
#include <string>

namespace qor::platform {

enum class PlatformKind { Android, IPhone, Desktop, Simulator };

struct DeviceInfo {
  float batteryLevel = -1;  // 0..1, or -1 when the platform cannot tell
  std::string operatingSystem = "Unknown OS";
  std::string deviceModel = "Unknown device";
  std::string appVersion = "1.0";
  std::string buildId = "dev";
  bool networkReachable = true;
  bool cellular = false;  // the reachable network is the phone's mobile data
  PlatformKind platform = PlatformKind::Simulator;

  bool IsAndroid() const { return platform == PlatformKind::Android; }
  bool IsIPhone() const { return platform == PlatformKind::IPhone; }
};

}  // namespace qor::platform
