#pragma once
// The phone's accelerometer: the current acceleration in g and the samples since the last
// frame. The host (or a test) pushes samples; each frame the world hands the pushed ones to
// the app as that frame's samples.
#include <vector>

namespace qor::platform {

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct AccelerationSample {
  Vector3 acceleration;  // g
  float deltaTime = 0;   // seconds since the previous sample
};

class Accelerometer {
 public:
  void Push(const AccelerationSample& s) {
    pending_.push_back(s);
    current_ = s.acceleration;
  }
  void SetCurrent(const Vector3& a) { current_ = a; }
  Vector3 acceleration() const { return current_; }
  const std::vector<AccelerationSample>& FrameSamples() const { return frame_; }
  // Called by the world at the start of each frame.
  void BeginFrame() {
    frame_.swap(pending_);
    pending_.clear();
  }

 private:
  Vector3 current_{0, 0, -1};
  std::vector<AccelerationSample> pending_, frame_;
};

}  // namespace qor::platform
