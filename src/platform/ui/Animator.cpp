/*
 * Runs a state machine over a shared controller and writes the sampled clip values onto the
 * sibling components of its object. Tick is the main path: Begin captures the authored values
 * once, TakeTransition may switch the state, the time advances, and Apply samples the tracks. Play
 * takes the same path without a transition or a time step. The controller is never written to; the
 * state index, time, pending triggers and flags live here, which lets several elements share one
 * controller.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace qor::platform {

namespace {
// CurrentStateName returns a reference, so its answer without a state must be an object that
// outlives the call.
const std::string kNoState;
}

void Animator::SetTrigger(const std::string& trigger) {
  // A trigger fired again while still pending is not queued twice, so it causes one transition,
  // not two.
  if (!controller || !controller->KnowsTrigger(trigger) || TriggerPending(trigger)) return;
  triggers_.push_back(trigger);
}

void Animator::ResetTrigger(const std::string& trigger) { std::erase(triggers_, trigger); }

bool Animator::TriggerPending(const std::string& trigger) const {
  return std::find(triggers_.begin(), triggers_.end(), trigger) != triggers_.end();
}

void Animator::SetBool(const std::string& flag, bool value) {
  for (auto& [name, v] : flags_)
    if (name == flag) {
      v = value;
      return;
    }
  flags_.emplace_back(flag, value);
}

bool Animator::GetBool(const std::string& flag) const {
  for (auto& [name, v] : flags_)
    if (name == flag) return v;
  // A flag never set reads as false, so a transition waiting for false can be taken from the
  // start.
  return false;
}

const std::string& Animator::CurrentStateName() const {
  if (!controller || state_ < 0) return kNoState;
  return controller->states[static_cast<std::size_t>(state_)].name;
}

float Animator::CurrentStateLength() const {
  if (!controller || state_ < 0) return 0;
  const AnimState& s = controller->states[static_cast<std::size_t>(state_)];
  if (!s.clip || s.speed == 0) return 0;
  return s.clip->length / std::fabs(s.speed);
}

float Animator::NormalizedTime() const {
  const float len = CurrentStateLength();
  return len > 0 ? time_ / len : 0;
}

// Must run before the first Apply, or the base position would be read after a clip had already
// moved the element. The captured_ flag makes later calls return at once.
void Animator::Begin() {
  if (captured_) return;
  captured_ = true;
  if (auto* rt = gameObject().GetComponent<RectTransform>()) {
    basePos_ = rt->anchoredPosition;
    baseScale_ = rt->scale;
  }
  if (auto* img = gameObject().GetComponent<Image>()) baseImage_ = img->color;
  if (auto* txt = gameObject().GetComponent<Text>()) baseText_ = txt->color;
  if (controller && state_ < 0 && !controller->states.empty()) Enter(controller->entry);
}

// The index is not checked here: the controller's entry and each transition's target must be valid
// positions in its states, because later lookups index with them directly.
void Animator::Enter(int state) {
  state_ = state;
  time_ = 0;
}

void Animator::Play(const std::string& state) {
  Begin();
  if (!controller) return;
  const int i = controller->StateIndex(state);
  // An unknown name leaves the current state and its time as they are.
  if (i >= 0) Enter(i);
  Apply();
}

bool Animator::TakeTransition() {
  for (const AnimTransition& t : controller->transitions) {
    // This test comes before the trigger is consumed, so a trigger that the current state does not
    // listen for stays pending for a later one.
    if (t.from != AnimTransition::kAnyState && t.from != state_) continue;
    // The first condition present decides alone: a transition with a trigger never looks at its
    // flag or atEnd.
    if (!t.trigger.empty()) {
      if (!TriggerPending(t.trigger)) continue;
      ResetTrigger(t.trigger);
    } else if (!t.flag.empty()) {
      // A flag keeps holding after the transition, so without the target check an any-state
      // transition would re-enter its own state on each tick and hold the time near 0.
      if (GetBool(t.flag) != t.flagValue || t.to == state_) continue;
    } else if (t.atEnd) {
      if (NormalizedTime() < 1) continue;
    } else {
      continue;
    }
    Enter(t.to);
    return true;
  }
  return false;
}

void Animator::Update() { Tick(unscaledTime ? world().clock().unscaledDeltaTime : world().clock().deltaTime); }

void Animator::Tick(float dt) {
  Begin();
  if (!controller || state_ < 0) return;
  TakeTransition();
  // Looked up after TakeTransition, which may have changed state_; a state just entered already
  // advances by this step.
  const AnimState& s = controller->states[static_cast<std::size_t>(state_)];
  time_ += dt * speed * std::fabs(s.speed);
  Apply();
}

void Animator::Apply() {
  if (!controller || state_ < 0) return;
  const AnimState& s = controller->states[static_cast<std::size_t>(state_)];
  if (!s.clip) return;
  const AnimationClip& clip = *s.clip;
  // time_ itself is not wrapped or cut. At 2.5 s a looping clip of 1 s is sampled at 0.5, a
  // non-looping one at 1, its last pose.
  float t = time_;
  if (clip.loop && clip.length > 0) t = std::fmod(t, clip.length);
  if (!clip.loop) t = std::min(t, clip.length);
  auto* rt = gameObject().GetComponent<RectTransform>();
  auto* img = gameObject().GetComponent<Image>();
  auto* txt = gameObject().GetComponent<Text>();
  for (const AnimTrack& track : clip.tracks) {
    const float v = track.Sample(t);
    switch (track.property) {
      // Added to the captured base, not to the current position, so repeated frames do not pile
      // up: base 100 with a track value of 5 stays at 105.
      case AnimProperty::PosX: if (rt) rt->anchoredPosition.x = basePos_.x + v; break;
      case AnimProperty::PosY: if (rt) rt->anchoredPosition.y = basePos_.y + v; break;
      case AnimProperty::Scale: if (rt) rt->scale = {v, v}; break;
      case AnimProperty::ScaleX: if (rt) rt->scale.x = v; break;
      case AnimProperty::ScaleY: if (rt) rt->scale.y = v; break;
      case AnimProperty::Rotation: if (rt) rt->rotation = v; break;
      case AnimProperty::Alpha: if (rt) rt->alpha = v; break;
      case AnimProperty::ColorR: if (img) img->color.r = v; if (txt) txt->color.r = v; break;
      case AnimProperty::ColorG: if (img) img->color.g = v; if (txt) txt->color.g = v; break;
      case AnimProperty::ColorB: if (img) img->color.b = v; if (txt) txt->color.b = v; break;
      case AnimProperty::ColorA: if (img) img->color.a = v; if (txt) txt->color.a = v; break;
    }
  }
}

}  // namespace qor::platform
