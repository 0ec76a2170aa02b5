/*
 * Converts the simulated speed for the autopilot, on attaching it and then only when Speed differs
 * from believedSpeed, the last value handled.
 */
#include "system/Misc/EditorSpeedObject.h"

namespace qor {

void EditorSpeedObject::SetAutoPilot(std::shared_ptr<AutoPilotMotionDetector> detector) {
  autoPilot = std::move(detector);
  Speed = 8;
  believedSpeed = 8;
  if (autoPilot) autoPilot->speed = 8 * AutoPilotMotionDetector::KMPH_TO_MPS_RATE;
}

void EditorSpeedObject::Update() {
  if (Speed == believedSpeed) return;
  believedSpeed = Speed;
  if (autoPilot) autoPilot->speed = Speed * AutoPilotMotionDetector::KMPH_TO_MPS_RATE;
}

}  // namespace qor
