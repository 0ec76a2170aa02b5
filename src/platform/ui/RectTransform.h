#pragma once
// The anchored rectangle of a view element. Anchors are fractions of the parent's rectangle
// measured from its top-left corner (0,0) to its bottom-right (1,1); the element's size is
// the anchor span plus `sizeDelta`, and its pivot (a fraction of its own size) sits at the
// anchor point plus `anchoredPosition`. All lengths are reference units (the 1080x1920
// portrait phone); the view scales them to the window.
//
// `scale` scales the element and its subtree about the pivot; `rotation` (degrees, clockwise)
// turns the element's own drawing about its pivot; `alpha` multiplies the subtree's opacity.
// These three and `anchoredPosition` are what animation clips drive.
#include "platform/scene/Component.h"
#include "platform/ui/Geometry.h"

namespace qor::platform {

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec2 anchoredPosition;
  Vec2 scale{1, 1};
  float rotation = 0;
  float alpha = 1;

  // This element's rectangle inside a parent rectangle, before its own scale.
  Rect Resolve(const Rect& parent) const;
  // Fills the parent in full (anchors 0..1, no size change).
  void Stretch();
};

}  // namespace qor::platform
