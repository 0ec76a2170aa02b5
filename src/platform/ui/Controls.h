#pragma once
// The interactive parts of the view layer. `Button` raises `onClick` when a touch that
// went down on its element comes up on it while it is interactable. `Slider` takes a
// value between `minValue` and `maxValue` from a touch dragged across its element
// (left to right) while interactable, and raises `onValueChanged`. `FadeGroup` fades a
// subtree: its alpha multiplies every opacity below it; with `interactable` cleared no
// control below it reacts, and with `blocksRaycasts` cleared touches pass through it to
// what lies beneath.
#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace qor::platform {

struct ClickEventArgs {};
struct ValueEventArgs {
  float value = 0;
};

class Button : public Component {
 public:
  bool interactable = true;
  Event<ClickEventArgs> onClick;
};

class Slider : public Component {
 public:
  bool interactable = true;
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  Event<ValueEventArgs> onValueChanged;
  // Sets the value, clamped to the range; raises the event when it changed.
  void SetValue(float v);
  float Normalized() const { return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0; }
};

class FadeGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

// A root of drawing: view elements under it are drawn when it is in the scene. Canvases are
// drawn in ascending `sortOrder` (overlay layers above screens), and within one canvas in
// the order of the tree (later siblings on top). A canvas on an element inside another
// canvas lifts that element with its subtree out of its parent's drawing into its own order,
// placed where its parents put it; touches follow the drawing order.
class Canvas : public Component {
 public:
  int sortOrder = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace qor::platform
