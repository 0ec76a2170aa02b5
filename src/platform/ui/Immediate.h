#pragma once
// A small immediate-mode layer over the view's draw list: boxes, labels, textures and
// buttons, called anew every time the screen is drawn, in window pixels, with nothing kept
// between frames but the text layouts (reused in call order, so a still panel lays nothing
// out again) and where the finger went down.
//
// A pass is either a repaint, which appends draw commands, or a release of the finger, in
// which a button reports a click when the finger both went down and came up inside it;
// a repaint never clicks and a release draws nothing. Clicks never consume the touch: the
// screen under the layer sees it as well.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace qor::platform {

class FontLibrary;

class ImmediateLayer {
 public:
  enum class Pass { Repaint, Release };

  // A repaint into `out` (text laid out with `fonts`).
  void BeginRepaint(std::vector<DrawCmd>& out, FontLibrary& fonts);
  // A release of the finger at `point`.
  void BeginRelease(Vec2 point);
  void End();
  // Where the finger went down, for the next release.
  void Press(Vec2 point);

  Pass pass() const { return pass_; }

  void Box(const Rect& r, Color color, float radius = 0);
  void Texture(const Rect& r, const std::string& name, Color tint);
  // One line of text (a "\n" starts another), unwrapped, from the rectangle's top left, or
  // centred in it.
  void Label(const Rect& r, std::string_view text, int px, Color color, TextAlign align = TextAlign::Left,
             TextVAlign valign = TextVAlign::Top);
  // A filled box with a centred label; true on the release pass that clicks it.
  bool Button(const Rect& r, std::string_view label, int px, Color textColor, Color fill);
  // True on the release pass that clicks `r` (for buttons drawn in another way).
  bool Clicked(const Rect& r) const;

 private:
  Text& NextText();

  Pass pass_ = Pass::Repaint;
  std::vector<DrawCmd>* out_ = nullptr;
  FontLibrary* fonts_ = nullptr;
  std::vector<std::unique_ptr<Text>> texts_;
  std::size_t usedTexts_ = 0;
  Vec2 down_;
  bool pressed_ = false;
  Vec2 release_;
};

}  // namespace qor::platform
