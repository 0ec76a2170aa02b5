// The touch recogniser: taps, swipes each way, the dead zone, the speed's clamping and
// scaling, both release modes, cancelled and multi-finger touches; and the scene's
// controller fed by the view's pointer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/GUI/UserInputController.h"

namespace qor::test {
namespace {

using platform::Vec2;

// One frame of the recogniser: the touches on the screen (none, one or two fingers).
struct FrameIn {
  std::vector<TouchRecord> touches;
};
FrameIn F(TouchPhase p, float x, float y = 500) { return {{{p, {x, y}}}}; }
FrameIn None() { return {}; }
FrameIn Two(TouchPhase p, float x) { return {{{p, {x, 500}}, {TouchPhase::Stationary, {10, 10}}}}; }

struct Reported {
  int frame;
  TouchType type;
  float speed;
};

struct RecogniserCase {
  std::string name;
  SwipeType mode;
  float multiplier;
  std::vector<FrameIn> frames;
  std::vector<Reported> expected;
};

// The camera shows 10 world units over 960 pixels: 96 pixels a unit; frames are 0.1 s, so
// a touch's duration is 0.1 s per frame from its Began frame up to the frame before its end.
constexpr float kDt = 0.1f;

std::vector<Reported> Feed(TouchRecogniser& r, const std::vector<FrameIn>& frames) {
  std::vector<Reported> out;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (auto e = r.Frame(frames[i].touches, kDt)) out.push_back({static_cast<int>(i), e->Type, e->SwipeSpeed});
  return out;
}

class Recogniser : public ::testing::TestWithParam<RecogniserCase> {};

TEST_P(Recogniser, ReportsWhatTheFingerDid) {
  const auto& c = GetParam();
  TouchRecogniser r;
  r.swipeType = c.mode;
  r.swipeSpeedMultiplier = c.multiplier;
  const auto got = Feed(r, c.frames);
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].frame, c.expected[i].frame) << i;
    EXPECT_EQ(got[i].type, c.expected[i].type) << i;
    EXPECT_NEAR(got[i].speed, c.expected[i].speed, 1e-4) << i;
  }
  EXPECT_FALSE(r.touch);
}

using P = TouchPhase;
const auto R = SwipeType::Release;
const auto NR = SwipeType::NoRelease;

INSTANTIATE_TEST_SUITE_P(
    Cases, Recogniser,
    ::testing::Values(
        RecogniserCase{"TapInPlace", R, 1, {F(P::Began, 200), F(P::Ended, 200)}, {{1, TouchType::Tap, 0}}},
        // 120 px and exactly 125 px stay inside the dead zone: still a tap.
        RecogniserCase{"TapInsideDeadZone", R, 1, {F(P::Began, 200), F(P::Moved, 320), F(P::Ended, 320)}, {{2, TouchType::Tap, 0}}},
        RecogniserCase{"TapOnTheDeadZoneEdge", R, 1, {F(P::Began, 200), F(P::Moved, 325), F(P::Ended, 325)}, {{2, TouchType::Tap, 0}}},
        // 384 px = 4 units in 0.2 s = 20 units/s: halfway between the clamps.
        RecogniserCase{"LeftSwipeMidSpeed", R, 1, {F(P::Began, 500), F(P::Moved, 116), F(P::Ended, 116)}, {{2, TouchType::LeftSwipe, 0.5f}}},
        RecogniserCase{"RightSwipeMidSpeed", R, 1, {F(P::Began, 100), F(P::Moved, 484), F(P::Ended, 484)}, {{2, TouchType::RightSwipe, 0.5f}}},
        // 130 px in 0.5 s is far below 10 units/s: clamped to the slowest.
        RecogniserCase{"SlowSwipeClampsToZero", R, 1,
                       {F(P::Began, 100), F(P::Stationary, 100), F(P::Stationary, 100), F(P::Moved, 230), F(P::Moved, 230), F(P::Ended, 230)},
                       {{5, TouchType::RightSwipe, 0}}},
        // 960 px = 10 units in 0.2 s = 50 units/s: clamped to the fastest, scaled by the multiplier.
        RecogniserCase{"FastSwipeClampsToTheMultiplier", R, 2, {F(P::Began, 1000), F(P::Moved, 40), F(P::Ended, 40)}, {{2, TouchType::LeftSwipe, 2}}},
        // Out of the dead zone and back before lifting: still a swipe, in the direction it last had
        // outside, at the speed of where the finger came up.
        RecogniserCase{"ReleaseOutAndBack", R, 1, {F(P::Began, 300), F(P::Moved, 100), F(P::Moved, 290), F(P::Ended, 290)},
                       {{3, TouchType::LeftSwipe, 0}}},
        // Without release the swipe comes the frame it leaves the dead zone, and once only.
        RecogniserCase{"NoReleaseReportsOnLeavingOnce", NR, 1,
                       {F(P::Began, 100), F(P::Moved, 200), F(P::Moved, 484), F(P::Moved, 600), F(P::Ended, 600)},
                       {{2, TouchType::RightSwipe, 0.5f}}},
        RecogniserCase{"NoReleaseTapStillATap", NR, 1, {F(P::Began, 100), F(P::Ended, 150)}, {{1, TouchType::Tap, 0}}},
        RecogniserCase{"CancelledSwipeReportsNothing", R, 1, {F(P::Began, 100), F(P::Moved, 484), F(P::Canceled, 484)}, {}},
        RecogniserCase{"CancelledTapReportsNothing", R, 1, {F(P::Began, 100), F(P::Canceled, 100)}, {}},
        // A second finger hides the phases: the lift with two fingers is never seen.
        RecogniserCase{"TwoFingersAreNotLookedAt", R, 1, {Two(P::Began, 100), Two(P::Moved, 484), Two(P::Ended, 484)}, {}},
        RecogniserCase{"EmptyFramesBetweenPhases", R, 1, {F(P::Began, 100), None(), F(P::Ended, 100), None()}, {{2, TouchType::Tap, 0}}},
        // Straight down is not to the right.
        RecogniserCase{"VerticalCountsAsLeft", R, 1, {F(P::Began, 100, 100), F(P::Moved, 100, 484), F(P::Ended, 100, 484)},
                       {{2, TouchType::LeftSwipe, 0.5f}}}),
    [](const ::testing::TestParamInfo<RecogniserCase>& p) { return p.param.name; });

TEST(RecogniserDuration, GrowsEveryFrameWhileTouchedAndRestartsWithEachTouch) {
  TouchRecogniser r;
  const TouchRecord began{P::Began, {10, 10}};
  r.Frame(std::span(&began, 1), 0.25f);
  r.Frame({}, 0.25f);  // no finger reported, still touching
  EXPECT_FLOAT_EQ(r.touchPeriode, 0.5f);
  const TouchRecord ended{P::Ended, {10, 10}};
  r.Frame(std::span(&ended, 1), 0.25f);
  r.Frame({}, 0.25f);
  EXPECT_FLOAT_EQ(r.touchPeriode, 0.5f);
  r.Frame(std::span(&began, 1), 0.1f);
  EXPECT_FLOAT_EQ(r.touchPeriode, 0.1f);
}

TEST(RecogniserDuration, ATouchWithNoDurationGivesAFiniteClampedSpeed) {
  // Down, out and up inside one frame: no time has passed.
  TouchRecogniser r;
  r.Step({P::Began, {500, 500}});
  r.Step({P::Moved, {100, 500}});
  const auto e = r.Step({P::Ended, {100, 500}});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Type, TouchType::LeftSwipe);
  EXPECT_FLOAT_EQ(e->SwipeSpeed, 1);
  EXPECT_FLOAT_EQ(r.SwipeSpeed({1, 1}, {1, 1}, 0), 0);
  r.camera.screenHeight = 0;  // a camera without a screen moves nothing
  EXPECT_FLOAT_EQ(r.SwipeSpeed({0, 0}, {500, 0}, 0.1f), 0);
}

TEST(UserInputControllerInScene, ThePointerBecomesTouchEventsForEverySubscriber) {
  ScreenWorld w;
  auto* input = UserInputController::Instance();
  ASSERT_TRUE(input);
  std::vector<TouchEventArgs> seen;
  auto sub = UserInputController::TouchEventCallback().Subscribe(
      [&](const void* sender, const TouchEventArgs& e) {
        EXPECT_EQ(sender, input);
        seen.push_back(e);
      });
  auto& pointer = platform::CurrentInput();
  // A quick tap: down and up within one frame.
  pointer.TouchDown({20, 20});
  pointer.TouchUp({20, 20});
  w.world->RunFrames(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Type, TouchType::Tap);
  // A drag over several frames, to the right.
  pointer.TouchDown({20, 20});
  w.world->RunFrames(1);
  pointer.TouchMove({200, 20});
  w.world->RunFrames(1);
  pointer.TouchMove({400, 20});
  w.world->RunFrames(2);
  EXPECT_EQ(seen.size(), 1u);
  pointer.TouchUp({400, 20});
  w.world->RunFrames(1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Type, TouchType::RightSwipe);
  EXPECT_GE(seen[1].SwipeSpeed, 0);
  EXPECT_LE(seen[1].SwipeSpeed, 1);
}

TEST(UserInputControllerInScene, TheReleaseToggleAlternatesAndTheSliderSetsTheMultiplier) {
  ScreenWorld w(false);
  auto* input = UserInputController::Instance();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->swipeType, SwipeType::Release);
  input->ChangeReleaseType();
  EXPECT_EQ(input->swipeType, SwipeType::NoRelease);
  input->ChangeReleaseType();
  EXPECT_EQ(input->swipeType, SwipeType::Release);
  auto& o = w.world->scene().CreateObject("SwipeSpeed");
  auto& slider = o.AddComponent<platform::Slider>();
  slider.maxValue = 3;
  slider.SetValue(2.5f);
  input->SwipeSpeedGUISlider = &slider;
  input->ChangeSwipeSpeedMultiplier();
  EXPECT_FLOAT_EQ(input->swipeSpeedMultiplier, 2.5f);
}

}  // namespace
}  // namespace qor::test
