/*
 * Translates SDL events into touches and edits for the app's current input, and presents the built
 * view in the window. The caller takes one scale from ScaleOf and passes it with each event to
 * Forward, whose result says whether the event is used up. Touch positions are all in output
 * pixels, the unit DrawView gives the view as its size. TextInputFollower keeps SDL's text input
 * in step with the app's typing state.
 */
#include "SdlFace.h"

#include <SDL.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/SdlRenderer.h"
#include "platform/ui/View.h"
#include "system/ClassSystem/QorInput.h"

namespace qor::desktop {

using namespace platform;

namespace {

// While a field has the focus every key is the field's; these edit it.
void EditingKey(SDL_Keycode sym, ViewInput& input) {
  // Keys not listed do nothing here; printable characters arrive separately as SDL_TEXTINPUT.
  switch (sym) {
    case SDLK_BACKSPACE: input.PressKey(EditKey::Backspace); break;
    case SDLK_DELETE: input.PressKey(EditKey::Delete); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input.PressKey(EditKey::Return); break;
    case SDLK_LEFT: input.PressKey(EditKey::Left); break;
    case SDLK_RIGHT: input.PressKey(EditKey::Right); break;
    case SDLK_HOME: input.PressKey(EditKey::Home); break;
    case SDLK_END: input.PressKey(EditKey::End); break;
    case SDLK_ESCAPE: input.Focus(nullptr); break;  // leaves the field, not the app
    default: break;
  }
}

}  // namespace

DrawingScale ScaleOf(SDL_Window* window, SDL_Renderer* renderer) {
  int pw = 0, ph = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer, &pw, &ph);
  SDL_GetWindowSize(window, &ww, &wh);
  DrawingScale s;
  s.width = static_cast<float>(pw);
  s.height = static_cast<float>(ph);
  // On a high-density display a window 540 points wide may have 1080 pixels, which gives 2, so a
  // mouse x of 100 becomes 200. A window of no size keeps the default factors, avoiding a division
  // by zero.
  if (ww > 0 && wh > 0) {
    s.pixelsPerPointX = s.width / static_cast<float>(ww);
    s.pixelsPerPointY = s.height / static_cast<float>(wh);
  }
  return s;
}

bool InputForwarder::Forward(const SDL_Event& e, const DrawingScale& s) {
  auto& input = CurrentInput();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL also reports a finger as a mouse. Those copies are swallowed, or one touch would count
      // twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      const Vec2 p{static_cast<float>(e.button.x) * s.pixelsPerPointX, static_cast<float>(e.button.y) * s.pixelsPerPointY};
      if (e.type == SDL_MOUSEBUTTONDOWN) input.TouchDown(p);
      else input.TouchUp(p);
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID || !input.touching()) return true;
      input.TouchMove({static_cast<float>(e.motion.x) * s.pixelsPerPointX, static_cast<float>(e.motion.y) * s.pixelsPerPointY});
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // One finger: the first one down until it comes up.
      if (e.type == SDL_FINGERDOWN && finger_ == -1 && !input.touching()) finger_ = e.tfinger.fingerId;
      // A second finger, or one that lands while the mouse is pressing, never becomes finger_, so
      // its moves and its release are dropped here too.
      if (e.tfinger.fingerId != finger_) return true;
      // Finger positions are fractions of the window, so they scale by its full pixel size: 0.5 of
      // 1080 is 540.
      const Vec2 p{e.tfinger.x * s.width, e.tfinger.y * s.height};
      if (e.type == SDL_FINGERDOWN) input.TouchDown(p);
      else if (e.type == SDL_FINGERMOTION) input.TouchMove(p);
      else {
        input.TouchUp(p);
        finger_ = -1;
      }
      return true;
    }
    case SDL_TEXTINPUT: input.TypeText(e.text.text); return true;
    case SDL_KEYDOWN:
      // An unclaimed key goes back to the caller for its own shortcuts.
      if (!QorInput::IsTyping()) return false;
      EditingKey(e.key.keysym.sym, input);
      return true;
    default: return false;
  }
}

void TextInputFollower::Follow() {
  const bool typing = QorInput::IsTyping();
  // SDL is called only when the state changes, not on each frame.
  if (typing == active_) return;
  active_ = typing;
  if (typing) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void DrawView(View& view, SdlRenderer& sdl, SDL_Renderer* renderer) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  // Set on each frame, so a resize is followed, and before the scale is read for the clip
  // rectangle below.
  view.SetWindow(w, h);
  view.Build();
  // Nothing is drawn outside the phone's screen: elements placed beyond its edges (a card
  // waiting off to the side) stay out of the letterbox. SDL's clear ignores the clip.
  const ViewScale& s = view.scale();
  const SDL_Rect phone{static_cast<int>(s.offset.x + 0.5f), static_cast<int>(s.offset.y + 0.5f),
                       static_cast<int>(kReferenceWidth * s.scale + 0.5f), static_cast<int>(kReferenceHeight * s.scale + 0.5f)};
  SDL_RenderSetClipRect(renderer, &phone);
  sdl.Render(view.drawList(), kLetterbox);
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_RenderPresent(renderer);
}

}  // namespace qor::desktop
