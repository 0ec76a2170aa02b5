#pragma once
// A hardware sensor of the phone's sensor service and one reading of it.
#include <array>
#include <cstdint>
#include <string>

namespace qor::platform {

struct Sensor {
  int type = 0;
  std::string name;
};

struct SensorEvent {
  const Sensor* sensor = nullptr;
  std::int64_t timestampNs = 0;  // since boot
  std::array<float, 3> values{};
  int valueCount = 0;
};

}  // namespace qor::platform
