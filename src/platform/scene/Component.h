#pragma once
// Behaviour components attached to scene objects.
//
// Lifecycle: Awake when added; OnEnable when it becomes active and enabled; Start before its
// first Update; Update once per frame; FixedUpdate once per physics step; OnApplicationFocus
// on focus changes; OnDisable and OnDestroy when its object is destroyed (at the end of the
// frame, or when the delay runs out). Routines started through StartRoutine and subscriptions
// kept in subscriptions() end with the component.
//
// A lifecycle call that throws is stopped there: the error is logged with the component's
// object name and type, and the caller (the frame, or the code that added, enabled or
// destroyed it) goes on. The component stays as it is, so a failing Update runs and fails
// again next frame; its failures do not keep the other components from their updates.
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
  // "'<object name>' (<type>)", as failure reports name the component.
  std::string Describe() const;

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
  // Runs the lifecycle call `step` (its name, for the report); an exception from it is
  // logged and goes no further.
  template <class F>
  void Guarded(const char* step, F&& call) {
    try {
      call();
    } catch (...) {
      ReportFailure(step);
    }
  }
  void ReportFailure(const char* step) const;
  GameObject* owner_ = nullptr;
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  bool enabled_ = true;
  bool started_ = false;
  bool enabledCalled_ = false;
  SubscriptionBag subscriptions_;
};

}  // namespace qor::platform
