#pragma once
// Behaviour components attached to scene objects.
//
// Lifecycle: Awake when added; OnEnable when it becomes active and enabled; Start before its
// first Update; Update once per frame; FixedUpdate once per physics step; OnApplicationFocus
// on focus changes; OnDisable and OnDestroy when its object is destroyed (at the end of the
// frame, or when the delay runs out). Routines started through StartRoutine and subscriptions
// kept in subscriptions() end with the component.
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Routine.h"

namespace qor::platform {

class GameObject;
class World;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& gameObject() const { return *owner_; }
  World& world() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Active in the hierarchy and enabled.
  bool isActiveAndEnabled() const;

  RoutineHandle StartRoutine(Routine routine);
  void StopAllRoutines();

  SubscriptionBag& subscriptions() { return subscriptions_; }
  // A token that expires when the component is destroyed.
  std::weak_ptr<void> AliveToken() const { return alive_; }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class GameObject;
  friend class Scene;
  // Calls OnEnable or OnDisable when the effective state changes.
  void NotifyEnabled(bool on);
  GameObject* owner_ = nullptr;
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  bool enabled_ = true;
  bool started_ = false;
  bool enabledCalled_ = false;
  SubscriptionBag subscriptions_;
};

}  // namespace qor::platform
