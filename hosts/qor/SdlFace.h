#pragma once
// What every host that shows the app through SDL2 does the same way (the desktop window and
// the browser page): the phone's portrait aspect, the finger and the keyboard handed to the
// view's input, the system's text input following the focused text field, and a frame of
// the view drawn into the renderer, letterboxed to the phone's aspect.
#include <SDL_touch.h>

#include "platform/ui/Image.h"

union SDL_Event;
struct SDL_Renderer;
struct SDL_Window;

namespace qor::platform {
class SdlRenderer;
class View;
}

namespace qor::desktop {

constexpr float kPhoneAspect = 1080.0f / 1920.0f;
// Around the phone-shaped drawing.
constexpr platform::Color kLetterbox{0.07f, 0.08f, 0.11f, 1};

// The drawing's size in pixels and how many of them a window point is (a high-density
// screen has more pixels than points).
struct DrawingScale {
  float pixelsPerPointX = 1, pixelsPerPointY = 1;
  float width = 0, height = 0;
};
DrawingScale ScaleOf(SDL_Window* window, SDL_Renderer* renderer);

// Hands a pointer (mouse button and motion, touch finger) or typing event (text, editing
// keys while a field has the focus) to the current view input; false for any other event,
// which the host handles itself. Mouse positions are in the window's points and fingers in
// fractions of it; both become the drawing's pixels. A touch screen's synthetic mouse events
// are skipped: its fingers arrive as they are. Of several fingers, the first one down is the
// pupil's until it comes up.
class InputForwarder {
 public:
  bool Forward(const SDL_Event& e, const DrawingScale& scale);

 private:
  SDL_FingerID finger_ = -1;  // the one finger that is the pupil's, while it is down
};

// Starts the system's text input (and a phone's on-screen keyboard) while a text field has
// the focus, and stops it after.
class TextInputFollower {
 public:
  void Follow();
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// Lays the view out for the renderer's current output size and draws it, then presents.
void DrawView(platform::View& view, platform::SdlRenderer& sdl, SDL_Renderer* renderer);

}  // namespace qor::desktop
