#pragma once
// Thrown by the sensor and permission stand-ins where the phone's own calls can throw.
#include <stdexcept>

namespace qor::platform {

class SensorServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qor::platform
