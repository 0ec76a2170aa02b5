#pragma once
// The touch recogniser: turns the movement of one finger into taps and horizontal swipes
// with a speed. A touch that never leaves the dead zone around its start is a tap; one that
// leaves it is a swipe, reported when the finger is lifted (`Release`) or as soon as it has
// left the dead zone (`NoRelease`), at most once per touch. The swipe's speed is the
// distance from the start to the current position in world units of the main camera over
// the touch's duration, clamped to [10, 30] and mapped to 0 … `swipeSpeedMultiplier`.
//
// `TouchRecogniser` is the bare state machine, fed one frame at a time; the scene's
// `UserInputController` feeds it with the view's pointer events and raises what it
// recognises on the world-wide `TouchEventCallback`.
#include <deque>
#include <optional>
#include <span>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/ui/Geometry.h"

namespace qor::platform {
class Slider;
class Text;
}  // namespace qor::platform

namespace qor {

enum class TouchType : int { LeftSwipe = 0, RightSwipe = 1, Tap = 2 };
enum class SwipeType : int { Release = 0, NoRelease = 1 };
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct TouchEventArgs {
  TouchEventArgs() = default;
  TouchEventArgs(TouchType type, float speed) : Type(type), SwipeSpeed(speed) {}
  TouchType Type = TouchType::Tap;
  float SwipeSpeed = 0;
};

struct TouchRecord {
  TouchPhase phase = TouchPhase::Stationary;
  platform::Vec2 position;  // screen pixels
};

// The main camera's view of the screen: an orthographic camera whose half height is
// `orthographicSize` world units over a screen of `screenHeight` pixels.
struct MainCameraView {
  float orthographicSize = 5;
  float screenHeight = 960;
  float WorldUnitsPerPixel() const { return screenHeight > 0 ? 2 * orthographicSize / screenHeight : 0; }
  platform::Vec2 ScreenToWorld(platform::Vec2 p) const { return p * WorldUnitsPerPixel(); }
};

class TouchRecogniser {
 public:
  static constexpr float kMinSpeed = 10, kMaxSpeed = 30;

  float deadzone = 125;
  SwipeType swipeType = SwipeType::Release;
  float swipeSpeedMultiplier = 1;
  MainCameraView camera;

  platform::Vec2 deadzoneStartPos;
  platform::Vec2 direction;
  TouchRecord touchZero;
  bool moved = false, tap = false, swipe = false, touch = false;
  float touchPeriode = 0;

  // One frame: the touches on the screen this frame and the frame time. Only a frame with
  // exactly one touch is looked at; the touch's duration grows in every frame while touched.
  std::optional<TouchEventArgs> Frame(std::span<const TouchRecord> touches, float deltaTime);
  // One phase of the single touch, without the duration's growth.
  std::optional<TouchEventArgs> Step(const TouchRecord& t);
  // The reported speed (0 … multiplier) of a swipe from `from` to `to` (screen pixels) that took `seconds`.
  float SwipeSpeed(platform::Vec2 from, platform::Vec2 to, float seconds) const;
};

class UserInputController : public platform::Component, public TouchRecogniser {
 public:
  using TouchEvent = platform::Event<TouchEventArgs>;

  platform::Text* SwipeSpeedGUI = nullptr;
  platform::Slider* SwipeSpeedGUISlider = nullptr;
  bool release = true;

  static UserInputController* Instance();
  // The subscribers of recognised touches (of the current world).
  static TouchEvent& TouchEventCallback();

  // Multiplier = the tuning slider's value.
  void ChangeSwipeSpeedMultiplier();
  // Alternates the release mode: the first call selects NoRelease, the next Release.
  void ChangeReleaseType();

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Report(const TouchEventArgs& e);
  std::deque<TouchRecord> pending_;
  bool fingerDown_ = false;
  bool typingTouch_ = false;  // the touch went down while a text field had the focus
};

}  // namespace qor
