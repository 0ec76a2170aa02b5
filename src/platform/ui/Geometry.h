#pragma once
// Plain geometry of the view layer: points and axis-aligned rectangles. Rectangles are
// given by their lower-left corner and size in a y-down screen space (x right, y down).
#include <algorithm>

namespace qor::platform {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
  float Right() const { return x + w; }
  float Bottom() const { return y + h; }
  Vec2 Center() const { return {x + w / 2, y + h / 2}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  friend bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
};

// The portrait phone the screens are authored for; windows of other sizes scale it.
inline constexpr float kReferenceWidth = 1080;
inline constexpr float kReferenceHeight = 1920;

// How the reference resolution sits in a window: a uniform scale that fits it whole, and
// the offset that centres it (bars on the long side of a window with another aspect).
struct ViewScale {
  float scale = 1;
  Vec2 offset;
  static ViewScale Fit(float windowW, float windowH) {
    const float s = std::min(windowW / kReferenceWidth, windowH / kReferenceHeight);
    return {s, {(windowW - kReferenceWidth * s) / 2, (windowH - kReferenceHeight * s) / 2}};
  }
  Vec2 ToWindow(Vec2 ref) const { return {offset.x + ref.x * scale, offset.y + ref.y * scale}; }
  Vec2 ToReference(Vec2 win) const { return {(win.x - offset.x) / scale, (win.y - offset.y) / scale}; }
};

}  // namespace qor::platform
