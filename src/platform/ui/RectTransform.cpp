/*
 * Works out where an anchored element lies inside its parent.
 */
#include "platform/ui/RectTransform.h"

namespace qor::platform {

Rect RectTransform::Resolve(const Rect& parent) const {
  const float ax0 = parent.x + anchorMin.x * parent.w, ay0 = parent.y + anchorMin.y * parent.h;
  const float ax1 = parent.x + anchorMax.x * parent.w, ay1 = parent.y + anchorMax.y * parent.h;
  const float w = ax1 - ax0 + sizeDelta.x, h = ay1 - ay0 + sizeDelta.y;
  const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
  const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
  // With a parent at 0 of width 100, centred anchors and pivot and sizeDelta.x 20, w is 20, px is
  // 50 and the left edge is 40.
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

}  // namespace qor::platform
