#pragma once
// The animation controller of one element: plays its controller's states on the frame clock
// (game time, or real time with `unscaledTime`), at `speed` times each state's own speed.
//
// A fired trigger stays pending until a transition takes it (a trigger the controller does
// not name is ignored); flags keep their value until set again. Each update first takes at
// most one transition (triggers, flags, clip ends), then advances the state's time and
// writes the clip's values to the element. The element's authored position and colours are
// read when the animator first runs, and clip positions are offsets from them.
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace qor::platform {

class Animator : public Component {
 public:
  std::shared_ptr<const AnimatorController> controller;
  float speed = 1;
  bool unscaledTime = false;

  void SetTrigger(const std::string& trigger);
  void ResetTrigger(const std::string& trigger);
  bool TriggerPending(const std::string& trigger) const;
  void SetBool(const std::string& flag, bool value);
  bool GetBool(const std::string& flag) const;

  // The current state of layer 0 (the only layer): its name, and its length in seconds at
  // the state's own speed (the playback speed not counted); 0 for a state without a clip.
  const std::string& CurrentStateName() const;
  float CurrentStateLength() const;
  // Seconds played in the current state, and how often its clip has run (1 = once).
  float stateTime() const { return time_; }
  float NormalizedTime() const;

  // One step of `dt` seconds; Update calls it with the frame's step.
  void Tick(float dt);
  // Puts the animator into `state` at its start, as if a transition had been taken.
  void Play(const std::string& state);

 protected:
  void Update() override;

 private:
  void Begin();
  bool TakeTransition();
  void Enter(int state);
  void Apply();
  int state_ = -1;
  float time_ = 0;
  std::vector<std::string> triggers_;
  std::vector<std::pair<std::string, bool>> flags_;
  bool captured_ = false;
  Vec2 basePos_;
  Vec2 baseScale_{1, 1};
  Color baseImage_, baseText_;
};

}  // namespace qor::platform
