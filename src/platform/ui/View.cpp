/*
 * Flattens the object trees under the registered canvases into a list of draw commands and a list
 * of hit rectangles. Build walks each tree with a Walk that carries the mapping to window pixels,
 * the opacity and the input flags from parent to child, while rectangles are resolved in reference
 * units. Pick and ReferenceRect read what the last Build left, whereas WindowRect resolves the
 * ancestors afresh. Commands point at components, their strings and their text runs, so they must
 * be used before those change or go away.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace qor::platform {

void Canvas::OnEnable() { world().Static<View>().AddCanvas(this); }
void Canvas::OnDisable() { world().Static<View>().RemoveCanvas(this); }

View& CurrentView() { return World::Current().Static<View>(); }

View::View() { SetWindow(width_, height_); }

View::~View() = default;

FontLibrary& View::fonts() {
  if (!fonts_) fonts_ = std::make_unique<FontLibrary>();
  return *fonts_;
}

void View::SetWindow(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  scale_ = ViewScale::Fit(static_cast<float>(width_), static_cast<float>(height_));
}

void View::AddCanvas(Canvas* c) {
  // Registering a canvas twice only sorts again. `ownCanvases_` counts canvases whose object has a
  // parent; while it is 0, Visit skips the search for nested ones.
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) {
    canvases_.push_back(c);
    if (c->gameObject().parent()) ++ownCanvases_;
  }
  SortCanvases();
}

void View::RemoveCanvas(Canvas* c) {
  if (std::erase(canvases_, c) > 0 && c->gameObject().parent()) --ownCanvases_;
}

void View::SortCanvases() {
  // A handful of canvases: an insertion sort keeps equal orders as registered and, unlike
  // std::stable_sort, needs no buffer.
  for (std::size_t i = 1; i < canvases_.size(); ++i)
    for (std::size_t j = i; j > 0 && canvases_[j]->sortOrder < canvases_[j - 1]->sortOrder; --j)
      std::swap(canvases_[j], canvases_[j - 1]);
}

void View::Build() {
  draw_.clear();
  hits_.clear();
  // Sorted again on each build, because an order may have changed since the canvas was added.
  SortCanvases();
  const Rect root{0, 0, kReferenceWidth, kReferenceHeight};
  Walk w;
  w.xf = {scale_.scale, scale_.scale, scale_.offset.x, scale_.offset.y};
  for (Canvas* c : canvases_) {
    GameObject& o = c->gameObject();
    if (!c->enabled() || !o.activeInHierarchy() || o.pendingDestroy()) continue;
    if (!o.parent()) {
      Visit(o, root, w, true);
      continue;
    }
    // A canvas inside another one: drawn in its own order, placed, faded and scaled as its
    // parents place it.
    Rect parentLocal = root;
    Walk inherited = w;
    // The walk starts at this canvas, so its ancestors' rectangles, scales and fades are gathered
    // first.
    Inherit(*o.parent(), parentLocal, inherited);
    Visit(o, parentLocal, inherited, true);
  }
  // Called last, so commands it appends to the list come after those of the canvases.
  if (overlay_) overlay_(*this, draw_);
}

// Scaling keeps the pivot in place: with the pivot at 100 and a scale of 2 the offset is -100, so
// 100 stays at 100 and 150 goes to 200 before the parent's mapping applies.
View::Xf View::OwnTransform(const Xf& parent, const RectTransform& rt, const Rect& local) {
  if (rt.scale.x == 1 && rt.scale.y == 1) return parent;
  const Vec2 p{local.x + local.w * rt.pivot.x, local.y + local.h * rt.pivot.y};
  // q = p + (x - p) * s, then the parent's mapping.
  Xf own{rt.scale.x, rt.scale.y, p.x - p.x * rt.scale.x, p.y - p.y * rt.scale.y};
  return {parent.sx * own.sx, parent.sy * own.sy, parent.sx * own.tx + parent.tx, parent.sy * own.ty + parent.ty};
}

// `local` comes in as the parent's rectangle and leaves as the element's own; it is resolved first
// because the pivot is a fraction of it. Opacities multiply (0.5 inside 0.5 gives 0.25), and an
// input flag switched off by a parent cannot be switched on again below.
void View::Enter(GameObject& o, const RectTransform& rt, Rect& local, Walk& w) {
  local = rt.Resolve(local);
  w.xf = OwnTransform(w.xf, rt, local);
  w.alpha *= rt.alpha;
  if (auto* fg = o.GetComponent<FadeGroup>(); fg && fg->enabled()) {
    w.alpha *= fg->alpha;
    w.interactable = w.interactable && fg->interactable;
    w.blocks = w.blocks && fg->blocksRaycasts;
  }
}

// Recurses to the topmost ancestor before entering any, since each rectangle resolves against its
// parent's. An ancestor without a RectTransform is passed over.
void View::Inherit(GameObject& o, Rect& local, Walk& w) {
  if (o.parent()) Inherit(*o.parent(), local, w);
  if (auto* rt = o.GetComponent<RectTransform>()) Enter(o, *rt, local, w);
}

// Draws the element before its children, so they lie over it. An inactive element, or one without
// a RectTransform, drops its whole subtree. `canvasRoot` lets a nested canvas through when Build
// starts at it; met on the way down, it is left to its own turn.
void View::Visit(GameObject& o, const Rect& parentLocal, const Walk& parent, bool canvasRoot) {
  if (!o.activeSelf() || o.pendingDestroy()) return;
  if (!canvasRoot && o.parent() && ownCanvases_ > 0)
    if (auto* c = o.GetComponent<Canvas>(); c && c->enabled()) return;  // drawn in its own order
  auto* rt = o.GetComponent<RectTransform>();
  if (!rt) return;
  Rect local = parentLocal;
  Walk w = parent;
  Enter(o, *rt, local, w);
  Emit(o, *rt, local, w);
  for (std::size_t i = 0; i < o.children().size(); ++i) Visit(*o.children()[i], local, w, false);
}

void View::Emit(GameObject& o, const RectTransform& rt, const Rect& local, const Walk& w) {
  const Rect win = w.xf.Apply(local);
  const Vec2 pivot = w.xf.Apply(Vec2{local.x + local.w * rt.pivot.x, local.y + local.h * rt.pivot.y});
  bool target = false;
  if (auto* img = o.GetComponent<Image>(); img && img->enabled()) {
    DrawCmd c;
    c.kind = img->sprite.empty() ? DrawKind::Shape : DrawKind::Sprite;
    c.rect = win;
    c.color = img->color;
    c.color.a *= w.alpha;
    // The radius scales with the element and stops at half the shorter side: at most 10 for a 40 x
    // 20 box.
    c.radius = std::min(img->cornerRadius * w.xf.sx, std::min(win.w, win.h) / 2);
    // Multiplying by the opacity makes the blur fade along with the image.
    c.blur = img->sprite.empty() ? img->blur * w.xf.sx * c.color.a : 0;
    c.rotation = rt.rotation;
    c.pivot = pivot;
    c.name = &img->sprite;
    c.object = &o;
    // A fully transparent image is not drawn but can still be a hit target.
    if (c.color.a > 0) draw_.push_back(c);
    target = target || img->raycastTarget;
  }
  if (auto* raw = o.GetComponent<RawImage>(); raw && raw->enabled()) {
    DrawCmd c;
    c.kind = raw->texture.empty() ? DrawKind::Shape : DrawKind::Texture;
    c.rect = win;
    c.color = raw->color;
    c.color.a *= w.alpha;
    c.rotation = rt.rotation;
    c.pivot = pivot;
    c.name = &raw->texture;
    c.object = &o;
    if (c.color.a > 0) draw_.push_back(c);
    target = target || raw->raycastTarget;
  }
  if (auto* text = o.GetComponent<Text>(); text && text->enabled()) {
    EmitText(o, *text, rt, local, w);
    target = target || text->raycastTarget;
  }
  // Without `blocks` the element is left out, so Pick finds what lies under it; when merely not
  // interactable it still covers that and carries the flag. An element adds at most one target,
  // however many of its components ask for one.
  if (target && w.blocks) hits_.push_back({win, &o, w.interactable});
}

void View::EmitText(GameObject& o, Text& t, const RectTransform& rt, const Rect& local, const Walk& w) {
  // Laid out in reference units, so a change of window scale alone does not lay the text out
  // again.
  const auto& runs = t.Layout(fonts(), local.w, local.h);
  const float alpha = t.color.a * w.alpha;
  if (alpha <= 0) return;
  for (const TextRun& r : runs) {
    DrawCmd c;
    c.kind = DrawKind::Text;
    c.rect = w.xf.Apply(Rect{local.x + r.x, local.y + r.y, r.width, r.height});
    c.color = r.hasColor ? r.color : t.color;
    // The text's own alpha applies to tag-coloured runs too; the tag's alpha is already part of
    // r.alpha.
    c.color.a = alpha * r.alpha;
    c.rotation = rt.rotation;
    c.pivot = w.xf.Apply(Vec2{local.x + local.w * rt.pivot.x, local.y + local.h * rt.pivot.y});
    c.text = &t;
    c.run = &r;
    // Size 48 at a scale of 0.5 gives 24 pixels; a tiny scale still gives 1.
    c.fontPx = std::max(1, static_cast<int>(std::lround(static_cast<float>(r.size) * w.xf.sy)));
    c.object = &o;
    draw_.push_back(c);
  }
}

// Targets are stored in drawing order, so searching from the back finds the topmost one.
const HitTarget* View::Pick(Vec2 p) const {
  for (std::size_t i = hits_.size(); i-- > 0;)
    if (hits_[i].rect.Contains(p)) return &hits_[i];
  return nullptr;
}

// Takes the first command of the object from the last Build and maps it back to reference units: a
// width of 300 at scale 1.5 gives 200. Text commands are skipped, as each covers a single run; an
// object with text alone is found through its hit target, if it has one.
bool View::ReferenceRect(const GameObject& object, Rect& out) const {
  // The element's own rectangle, found again by walking to it.
  for (auto& c : draw_)
    if (c.object == &object && c.kind != DrawKind::Text) {
      const Vec2 a = scale_.ToReference({c.rect.x, c.rect.y});
      out = {a.x, a.y, c.rect.w / scale_.scale, c.rect.h / scale_.scale};
      return true;
    }
  for (auto& h : hits_)
    if (h.object == &object) {
      const Vec2 a = scale_.ToReference({h.rect.x, h.rect.y});
      out = {a.x, a.y, h.rect.w / scale_.scale, h.rect.h / scale_.scale};
      return true;
    }
  return false;
}

Rect View::WindowRect(const GameObject& object) const {
  // Chain of ancestors up to the canvas, resolved top down.
  const GameObject* chain[64];
  int n = 0;
  for (const GameObject* o = &object; o && n < 64; o = o->parent()) chain[n++] = o;
  Rect local{0, 0, kReferenceWidth, kReferenceHeight};
  Xf xf{scale_.scale, scale_.scale, scale_.offset.x, scale_.offset.y};
  // The chain was filled from the object upwards, so counting down goes from the outermost
  // ancestor to the object. Active state and drawing play no part, so this also works for an
  // element that is not shown.
  for (int i = n - 1; i >= 0; --i) {
    auto* rt = chain[i]->GetComponent<RectTransform>();
    if (!rt) continue;
    local = rt->Resolve(local);
    xf = OwnTransform(xf, *rt, local);
  }
  return xf.Apply(local);
}

}  // namespace qor::platform
