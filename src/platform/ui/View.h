#pragma once
// The view of one world: the canvases that are drawn, the window the reference resolution is
// scaled to, and the per-frame draw list built from the element tree.
//
// Each frame `Build` walks every enabled canvas (ascending sort order) depth first, skipping
// inactive objects (an element with a canvas of its own inside another canvas is drawn at its
// own order instead, where its parents put it), and appends a command per enabled image, raw image and text run, in
// window pixels; it also records the raycast targets in the same order for hit testing. The
// lists keep their capacity, so a still screen builds without allocating.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace qor::platform {

class Canvas;
class FontLibrary;
class GameObject;
class RectTransform;
class Text;
struct TextRun;

enum class DrawKind : std::uint8_t { Shape, Sprite, Texture, Text };

struct DrawCmd {
  DrawKind kind = DrawKind::Shape;
  Rect rect;                        // window pixels, before rotation
  Color color;                      // alpha already multiplied by the subtree's
  float radius = 0;                 // corner radius, pixels
  float blur = 0;                   // for Shape: blur radius of what lies behind, pixels (alpha applied)
  float rotation = 0;               // degrees clockwise about `pivot`
  Vec2 pivot;                       // window pixels
  const std::string* name = nullptr;  // sprite or texture name
  const Text* text = nullptr;       // for Text: the component and its run
  const TextRun* run = nullptr;
  int fontPx = 0;                   // for Text: the pixel size to render at
  const GameObject* object = nullptr;
};

struct HitTarget {
  Rect rect;               // window pixels
  GameObject* object = nullptr;
  bool interactable = true;  // no fade group above it forbids interaction
};

class View {
 public:
  View();
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  void SetWindow(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  const ViewScale& scale() const { return scale_; }

  // Rebuilds the draw list and the hit targets from the tree.
  void Build();
  const std::vector<DrawCmd>& drawList() const { return draw_; }
  const std::vector<HitTarget>& hitTargets() const { return hits_; }
  // The topmost raycast target under a window point (from the last Build), or null.
  const HitTarget* Pick(Vec2 windowPoint) const;
  // Where an element was drawn in the last Build, in reference units (as authored at a
  // 1080x1920 window); false when it was not reached.
  bool ReferenceRect(const GameObject& object, Rect& out) const;
  // The window rectangle of an element now, whether or not it is drawn.
  Rect WindowRect(const GameObject& object) const;

  FontLibrary& fonts();

  // Drawn after every canvas, into the same list (an immediate-mode layer over every
  // screen); it adds no hit targets. One at a time; an empty one removes it.
  using Overlay = std::function<void(View& view, std::vector<DrawCmd>& out)>;
  void SetOverlay(Overlay overlay) { overlay_ = std::move(overlay); }
  bool hasOverlay() const { return static_cast<bool>(overlay_); }

  // Canvases register themselves while enabled.
  void AddCanvas(Canvas* c);
  void RemoveCanvas(Canvas* c);

 private:
  struct Xf {
    float sx = 1, sy = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {p.x * sx + tx, p.y * sy + ty}; }
    Rect Apply(const Rect& r) const { return {r.x * sx + tx, r.y * sy + ty, r.w * sx, r.h * sy}; }
  };
  struct Walk {
    Xf xf;
    float alpha = 1;
    bool interactable = true;
    bool blocks = true;
  };
  void Visit(GameObject& o, const Rect& parentLocal, const Walk& parent, bool canvasRoot);
  // Steps into an element: its rectangle inside `local`, its transform, opacity and fade.
  void Enter(GameObject& o, const RectTransform& rt, Rect& local, Walk& w);
  // The walk state at `o` as reached from its root, for a canvas nested below it.
  void Inherit(GameObject& o, Rect& local, Walk& w);
  void Emit(GameObject& o, const RectTransform& rt, const Rect& local, const Walk& w);
  void EmitText(GameObject& o, Text& t, const RectTransform& rt, const Rect& local, const Walk& w);
  static Xf OwnTransform(const Xf& parent, const RectTransform& rt, const Rect& local);
  void SortCanvases();

  int width_ = 1080, height_ = 1920;
  ViewScale scale_;
  std::vector<Canvas*> canvases_;
  int ownCanvases_ = 0;  // canvases below another element (drawn in their own order)
  std::vector<DrawCmd> draw_;
  std::vector<HitTarget> hits_;
  std::unique_ptr<FontLibrary> fonts_;  // opened on first use
  Overlay overlay_;
};

// The view of the current world (created on first use).
View& CurrentView();

}  // namespace qor::platform
