// The SDL hosts' finger: mouse points and touch fractions become the drawing's pixels (on a
// high-density screen too), a touch screen's synthetic mouse events are not a second touch,
// and of several fingers only the first one down is the pupil's.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "SdlFace.h"
#include "platform/ui/Input.h"
#include "support/TestWorld.h"

namespace qor::test {
namespace {

using namespace platform;
using desktop::DrawingScale;
using desktop::InputForwarder;

// A phone of 540x960 points drawn at density 2.
constexpr DrawingScale kDense{2, 2, 1080, 1920};

// Compared with exact equality, so the expected positions in the tests must be the very floats the
// forwarder produces; a value that may round differently needs EXPECT_FLOAT_EQ instead.
struct Touch {
  PointerPhase phase;
  float x, y;
  friend bool operator==(const Touch&, const Touch&) = default;
};

// Members are destroyed in reverse order, so sub_, declared last, goes before the touches vector
// its callback writes to and before the world. Keep it last.
class SdlFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sub_ = CurrentInput().pointer.Subscribe([this](const void*, const PointerEventArgs& e) {
      touches.push_back({e.phase, e.position.x, e.position.y});
    });
  }
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union, so the coordinates have to go into the member that matches the type.
    // The default which of 0 is an ordinary mouse; SDL_TOUCH_MOUSEID marks events SDL made from a
    // touch.
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x, e.motion.y = y, e.motion.which = which;
    } else {
      e.button.x = x, e.button.y = y, e.button.which = which, e.button.button = SDL_BUTTON_LEFT;
    }
    return e;
  }
  // Unlike the mouse's whole points, x and y are fractions of the window from 0 to 1.
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x, e.tfinger.y = y;
    return e;
  }
  TestWorld world;
  InputForwarder forwarder;
  std::vector<Touch> touches;

 private:
  Subscription sub_;
};

// Mouse points are multiplied by the density, so (100, 200) gives (200, 400). Finger fractions are
// multiplied by the drawing's size in pixels: 0.25 of 1080 is 270 and 0.5 of 1920 is 960.
TEST_F(SdlFaceTest, MousePointsAndFingerFractionsBecomeTheDrawingsPixels) {
  EXPECT_TRUE(forwarder.Forward(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200), kDense));
  EXPECT_TRUE(forwarder.Forward(Mouse(SDL_MOUSEMOTION, 110, 210), kDense));
  EXPECT_TRUE(forwarder.Forward(Mouse(SDL_MOUSEBUTTONUP, 120, 220), kDense));
  EXPECT_TRUE(forwarder.Forward(Finger(SDL_FINGERDOWN, 5, 0.25f, 0.5f), kDense));
  EXPECT_TRUE(forwarder.Forward(Finger(SDL_FINGERUP, 5, 0.5f, 0.75f), kDense));
  EXPECT_EQ(touches, (std::vector<Touch>{{PointerPhase::Down, 200, 400},
                                         {PointerPhase::Move, 220, 420},
                                         {PointerPhase::Up, 240, 440},
                                         {PointerPhase::Down, 270, 960},
                                         {PointerPhase::Up, 540, 1440}}));
}

// The mouse press at (270, 480) points is the finger's own spot, (540, 960) in pixels. Forward
// still returns true for it, yet only the finger's Down and Up are recorded.
TEST_F(SdlFaceTest, ATouchScreensSyntheticMouseEventsAreNotASecondTouch) {
  forwarder.Forward(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), kDense);
  EXPECT_TRUE(forwarder.Forward(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_TOUCH_MOUSEID), kDense));
  forwarder.Forward(Mouse(SDL_MOUSEMOTION, 280, 480, SDL_TOUCH_MOUSEID), kDense);
  forwarder.Forward(Mouse(SDL_MOUSEBUTTONUP, 280, 480, SDL_TOUCH_MOUSEID), kDense);
  forwarder.Forward(Finger(SDL_FINGERUP, 1, 0.5f, 0.5f), kDense);
  EXPECT_EQ(touches, (std::vector<Touch>{{PointerPhase::Down, 540, 960}, {PointerPhase::Up, 540, 960}}));
}

// Finger 2's motion and release must leave no trace, or finger 1's touch would move or end too
// early.
TEST_F(SdlFaceTest, OnlyTheFirstFingerDownIsThePupilsUntilItComesUp) {
  forwarder.Forward(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f), kDense);
  forwarder.Forward(Finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f), kDense);  // a second finger: ignored
  forwarder.Forward(Finger(SDL_FINGERMOTION, 2, 0.8f, 0.8f), kDense);
  forwarder.Forward(Finger(SDL_FINGERUP, 2, 0.8f, 0.8f), kDense);
  forwarder.Forward(Finger(SDL_FINGERUP, 1, 0.2f, 0.1f), kDense);
  forwarder.Forward(Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f), kDense);  // now it is the pupil's
  // Stops the test here if the count is wrong, since the lines below index all three entries.
  ASSERT_EQ(touches.size(), 3u);
  EXPECT_EQ(touches[0], (Touch{PointerPhase::Down, 108, 192}));
  EXPECT_EQ(touches[1].phase, PointerPhase::Up);
  EXPECT_FLOAT_EQ(touches[1].x, 216);
  EXPECT_EQ(touches[2], (Touch{PointerPhase::Down, 540, 960}));
}

// False tells the host that the event was not used, so it can act on it itself; neither event may
// produce a touch.
TEST_F(SdlFaceTest, KeysOutsideATextFieldAreLeftToTheHost) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_UP;
  EXPECT_FALSE(forwarder.Forward(key, kDense)) << "the desktop's pace keys";
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(forwarder.Forward(quit, kDense));
  EXPECT_TRUE(touches.empty());
}

}  // namespace
}  // namespace qor::test
