/*
 * Turns immediate calls into draw commands on a repaint and into click answers on a release.
 * BeginRepaint or BeginRelease sets the pass, the same panel code then runs, and End closes it.
 * The output pointer is null outside a repaint, which turns Box, Texture and Label into no-ops.
 * Press comes between passes and its point must survive any repaints until the finger is released.
 */
#include "platform/ui/Immediate.h"

#include <algorithm>
#include <cmath>

namespace qor::platform {

void ImmediateLayer::BeginRepaint(std::vector<DrawCmd>& out, FontLibrary& fonts) {
  pass_ = Pass::Repaint;
  out_ = &out;
  fonts_ = &fonts;
  // Starts again at the first stored Text, so the nth label drawn gets the same object as in the
  // last repaint.
  usedTexts_ = 0;
}

void ImmediateLayer::BeginRelease(Vec2 point) {
  pass_ = Pass::Release;
  out_ = nullptr;
  release_ = point;
}

void ImmediateLayer::End() {
  // A repaint must not clear the press, or a redraw while the finger is down would lose the click.
  if (pass_ == Pass::Release) pressed_ = false;
  out_ = nullptr;
}

void ImmediateLayer::Press(Vec2 point) {
  down_ = point;
  pressed_ = true;
}

void ImmediateLayer::Box(const Rect& r, Color color, float radius) {
  if (!out_) return;
  DrawCmd c;
  c.kind = DrawKind::Shape;
  c.rect = r;
  c.color = color;
  c.radius = radius;
  out_->push_back(c);
}

void ImmediateLayer::Texture(const Rect& r, const std::string& name, Color tint) {
  if (!out_) return;
  DrawCmd c;
  c.kind = DrawKind::Texture;
  c.rect = r;
  c.color = tint;
  c.radius = std::min(r.w, r.h) * 0.5f;  // drawn as a disc where the texture is missing
  // The command keeps the address of the caller's string, so that string must outlive the use of
  // the draw list; a temporary would dangle.
  c.name = &name;
  out_->push_back(c);
}

Text& ImmediateLayer::NextText() {
  // Held by pointer because draw commands store the address of a Text, which must not move when
  // the vector grows.
  if (usedTexts_ == texts_.size()) texts_.push_back(std::make_unique<Text>());
  return *texts_[usedTexts_++];
}

void ImmediateLayer::Label(const Rect& r, std::string_view text, int px, Color color, TextAlign align,
                           TextVAlign valign) {
  // A fully transparent label adds no command and takes no stored Text.
  if (!out_ || !fonts_ || color.a <= 0) return;
  Text& t = NextText();
  if (t.text != text) t.text.assign(text);
  t.fontSize = std::max(1, px);
  t.color = color;
  t.align = align;
  t.valign = valign;
  t.wrap = false;
  t.richText = false;
  for (const TextRun& run : t.Layout(*fonts_, r.w, r.h)) {
    DrawCmd c;
    c.kind = DrawKind::Text;
    c.rect = {r.x + run.x, r.y + run.y, run.width, run.height};
    c.color = color;
    c.color.a = color.a * run.alpha;
    c.text = &t;
    c.run = &run;
    c.fontPx = std::max(1, run.size);
    out_->push_back(c);
  }
}

bool ImmediateLayer::Clicked(const Rect& r) const {
  // Both ends of the touch must lie inside: a press on the button released outside it is no click,
  // nor is the reverse.
  return pass_ == Pass::Release && pressed_ && r.Contains(down_) && r.Contains(release_);
}

bool ImmediateLayer::Button(const Rect& r, std::string_view label, int px, Color textColor, Color fill) {
  if (pass_ == Pass::Release) return Clicked(r);
  // The corner radius is a quarter of the height up to 12 pixels: 40 gives 10, 80 gives 12.
  Box(r, fill, std::min(r.h * 0.25f, 12.0f));
  Label(r, label, px, textColor, TextAlign::Center, TextVAlign::Middle);
  return false;
}

}  // namespace qor::platform
