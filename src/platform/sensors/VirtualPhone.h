#pragma once
// The phone in the virtual pupil's pocket, installed into a world: the runtime permissions,
// the sensor service with or without step sensors, and the walker, which a scene component
// advances every frame by the frame's real time (the pupil walks whatever the game clock
// does). The frame's accelerometer samples reach the app in the next frame, as on a phone;
// the step events are delivered on the sensor thread before the frame ends. Standing in for
// an iPhone, the phone's pedometer plugin sends its distance messages as well (native
// messages, delivered in the next frame).
//
//   auto& phone = VirtualPhone::Install(world, PupilScript::Default());
//   phone.walker().SetPaceScale(1.1);   // the pupil reacts to a challenge
#include <memory>

#include "platform/scene/Component.h"
#include "platform/sensors/Permissions.h"
#include "platform/sensors/PupilScript.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/VirtualPedometer.h"
#include "platform/sensors/Walker.h"

namespace qor::platform {

class SensorService;
class World;

struct VirtualPhoneOptions {
  bool hasStepCounter = true;
  bool hasStepDetector = true;
  Permissions::Answer permission = Permissions::Answer::Grant;
  double permissionAnswerS = 1.5;  // the pupil taps the dialog after this long
  WalkerOptions walker;
  bool iPhonePedometer = false;  // the iPhone's pedometer plugin reports distances
  VirtualPedometerOptions pedometer;
  // Where the sensor service hands its readings over (see SensorService); a browser page has
  // no second thread.
  SensorService::Delivery sensorDelivery = SensorService::kDefaultDelivery;
};

class VirtualPhone : public Component {
 public:
  // Installs the phone into `world` (once: a second call returns the phone already there).
  // Needs the world's Accelerometer service.
  static VirtualPhone& Install(World& world, PupilScript script = PupilScript::Default(),
                               VirtualPhoneOptions options = {});
  static VirtualPhone* Find(World& world);

  Walker& walker() { return *walker_; }
  SensorService& sensors() { return *sensors_; }
  Permissions& permissions() { return *permissions_; }
  // The iPhone's pedometer plugin, or null on an Android phone.
  VirtualPedometer* pedometer() { return pedometer_.get(); }

 protected:
  void Update() override;

 private:
  std::unique_ptr<Walker> walker_;
  std::unique_ptr<VirtualPedometer> pedometer_;
  SensorService* sensors_ = nullptr;
  Permissions* permissions_ = nullptr;
};

}  // namespace qor::platform
