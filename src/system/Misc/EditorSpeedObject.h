#pragma once
// Owns the simulated speed (km/h) and passes changes on to the autopilot.
#include <memory>

#include "platform/scene/Component.h"
#include "system/TrackingSystem/MotionDetectors/AutoPilotMotionDetector.h"

namespace qor {

class EditorSpeedObject : public platform::Component {
 public:
  float Speed = 0;  // km/h; a developer control may change it
  float believedSpeed = 0;
  std::shared_ptr<AutoPilotMotionDetector> autoPilot;

  void SetAutoPilot(std::shared_ptr<AutoPilotMotionDetector> detector);

 protected:
  void Update() override;
};

}  // namespace qor
