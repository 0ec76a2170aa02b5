/*
 * Assembles the permissions, sensor service, walker and optional pedometer into one scene
 * component. Install creates the services first, because the walker and pedometer are handed
 * pointers or references to them. Update then drives the parts in a fixed order.
 */
#include "platform/sensors/VirtualPhone.h"

#include "platform/core/World.h"
#include "platform/scene/NativeMessages.h"
#include "platform/sensors/SensorService.h"
#include "platform/services/Accelerometer.h"

namespace qor::platform {

VirtualPhone* VirtualPhone::Find(World& world) { return world.scene().FindObjectOfType<VirtualPhone>(); }

// When a phone already exists, it is returned as it is and `script` and `options` are ignored.
VirtualPhone& VirtualPhone::Install(World& world, PupilScript script, VirtualPhoneOptions options) {
  if (auto* existing = Find(world)) return *existing;
  auto& services = world.services();
  auto& perms = services.Emplace<Permissions>();
  perms.answer = options.permission;
  perms.answerDelayS = options.permissionAnswerS;
  const Clock* clock = &world.clock();
  // The lambda keeps a pointer to the world's clock, so that clock must outlive its use here.
  perms.SetClock([clock] { return clock->realtimeSinceStartup; });
  auto& sensors = services.Emplace<SensorService>(&perms, options.hasStepCounter, options.hasStepDetector, options.sensorDelivery);

  auto& obj = world.scene().CreateObject("VirtualPhone");
  obj.SetDontDestroyOnLoad();
  auto& phone = obj.AddComponent<VirtualPhone>();
  phone.permissions_ = &perms;
  phone.sensors_ = &sensors;
  phone.walker_ = std::make_unique<Walker>(std::move(script), options.walker);
  phone.walker_->Attach(&world.Service<Accelerometer>(), &sensors);
  if (options.iPhonePedometer) {
    auto* messages = services.Find<NativeMessages>();
    if (!messages) messages = &services.Emplace<NativeMessages>();
    phone.pedometer_ = std::make_unique<VirtualPedometer>(*phone.walker_, *messages, options.walker.seed, options.pedometer);
  }
  return phone;
}

void VirtualPhone::Update() {
  // The walker goes first, so that Flush follows the step events it posts and the pedometer reads
  // the new time and distance.
  walker_->Advance(world().clock().unscaledDeltaTime);
  sensors_->Flush();
  if (pedometer_) pedometer_->Advance();
}

}  // namespace qor::platform
