#pragma once
// Images of the view layer. `Image` fills its element's rectangle with a colour, a rounded
// shape or a sprite tinted by the colour; `RawImage` shows a texture (a render target such
// as a story's model view). Both draw only while the component is enabled; an image with
// `raycastTarget` set is what touches hit.
#include <string>

#include "platform/scene/Component.h"

namespace qor::platform {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

class Image : public Component {
 public:
  Color color;
  std::string sprite;         // sprite name in the view's sprite store; empty: a plain shape
  float cornerRadius = 0;     // reference units; half the shorter side makes a pill or a circle
  // Frosted glass: what is drawn behind the image's rectangle is blurred before the image's
  // colour goes over it. Reference units of blur radius at alpha 1; the radius follows the
  // drawn alpha, so a blur fading in grows from sharp. 0: no blur.
  float blur = 0;
  bool raycastTarget = true;
};

class RawImage : public Component {
 public:
  std::string texture;        // texture name the renderer resolves; empty fills with the colour
  Color color;
  bool raycastTarget = false;
};

}  // namespace qor::platform
