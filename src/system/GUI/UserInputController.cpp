#include "system/GUI/UserInputController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/Text.h"
#include "system/ClassSystem/QorInput.h"

namespace qor {

using platform::Vec2;

namespace {

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct TouchEventHolder {
  UserInputController::TouchEvent event;
};

}  // namespace

// --- recogniser --------------------------------------------------------------------------

float TouchRecogniser::SwipeSpeed(Vec2 from, Vec2 to, float seconds) const {
  const float distance = Distance(camera.ScreenToWorld(from), camera.ScreenToWorld(to));
  // A touch that went down and up within one frame has no duration: it counts as the
  // fastest swipe when it moved, the slowest when it did not.
  float speed = seconds > 0 ? distance / seconds : (distance > 0 ? kMaxSpeed : kMinSpeed);
  if (!std::isfinite(speed)) speed = kMaxSpeed;
  speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
  return swipeSpeedMultiplier * (speed - kMinSpeed) / (kMaxSpeed - kMinSpeed);
}

std::optional<TouchEventArgs> TouchRecogniser::Step(const TouchRecord& t) {
  touchZero = t;
  switch (t.phase) {
    case TouchPhase::Began:
      touchPeriode = 0;
      deadzoneStartPos = t.position;
      moved = tap = swipe = false;
      touch = true;
      break;
    case TouchPhase::Moved:
      if (Distance(deadzoneStartPos, t.position) > deadzone) {
        direction = t.position - deadzoneStartPos;
        if (!moved) {
          moved = true;
          if (swipeType == SwipeType::NoRelease) swipe = true;
        }
      }
      break;
    case TouchPhase::Stationary:
      break;
    case TouchPhase::Ended:
      if (moved) {
        moved = false;
        if (swipeType == SwipeType::Release) swipe = true;
      } else {
        tap = true;
      }
      touch = false;
      break;
    case TouchPhase::Canceled:
      if (moved)
        moved = false;
      else
        tap = false;
      touch = false;
      break;
  }
  if (swipe) {
    swipe = false;
    const TouchType type = direction.x > 0 ? TouchType::RightSwipe : TouchType::LeftSwipe;
    return TouchEventArgs(type, SwipeSpeed(deadzoneStartPos, t.position, touchPeriode));
  }
  if (tap) {
    tap = false;
    return TouchEventArgs(TouchType::Tap, 0);
  }
  return std::nullopt;
}

std::optional<TouchEventArgs> TouchRecogniser::Frame(std::span<const TouchRecord> touches, float deltaTime) {
  std::optional<TouchEventArgs> out;
  if (touches.size() == 1) out = Step(touches.front());
  if (touch) touchPeriode += deltaTime;
  return out;
}

// --- scene component ----------------------------------------------------------------------

UserInputController* UserInputController::Instance() { return platform::SingleInstance<UserInputController>::Get(); }

UserInputController::TouchEvent& UserInputController::TouchEventCallback() {
  return platform::World::Current().Static<TouchEventHolder>().event;
}

void UserInputController::ChangeSwipeSpeedMultiplier() {
  if (!SwipeSpeedGUISlider) return;
  swipeSpeedMultiplier = SwipeSpeedGUISlider->value;
  if (SwipeSpeedGUI) SwipeSpeedGUI->text = std::to_string(swipeSpeedMultiplier);
}

void UserInputController::ChangeReleaseType() {
  swipeType = release ? SwipeType::NoRelease : SwipeType::Release;
  release = !release;
}

void UserInputController::Awake() {
  // The view's pointer stands in for the single finger; its phases are taken up in Update. A
  // touch that puts the focus in a text field, and every touch while one has it, is typing,
  // not a tap or a swipe.
  subscriptions().Add(platform::CurrentInput().pointer.Subscribe([this](const void*, const platform::PointerEventArgs& e) {
    if (e.phase == platform::PointerPhase::Down) typingTouch_ = QorInput::IsTyping();
    if (typingTouch_) return;
    TouchPhase phase = TouchPhase::Moved;
    if (e.phase == platform::PointerPhase::Down) phase = TouchPhase::Began;
    if (e.phase == platform::PointerPhase::Up) phase = TouchPhase::Ended;
    pending_.push_back({phase, e.position});
  }));
}

void UserInputController::Report(const TouchEventArgs& e) { TouchEventCallback().Raise(this, e); }

void UserInputController::Update() {
  const float dt = world().clock().deltaTime;
  if (pending_.empty()) {
    const TouchRecord still{TouchPhase::Stationary, touchZero.position};
    if (auto e = Frame(fingerDown_ ? std::span(&still, 1) : std::span<const TouchRecord>{}, dt)) Report(*e);
    return;
  }
  // Several phases in one frame (a quick tap) are taken in order; the duration grows once.
  while (!pending_.empty()) {
    const TouchRecord t = pending_.front();
    pending_.pop_front();
    fingerDown_ = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    const auto e = pending_.empty() ? Frame(std::span(&t, 1), dt) : Step(t);
    if (e) Report(*e);
  }
}

}  // namespace qor
