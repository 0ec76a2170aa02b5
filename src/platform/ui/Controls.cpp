#include "platform/ui/Controls.h"

#include <algorithm>

namespace qor::platform {

void Slider::SetValue(float v) {
  const float clamped = std::clamp(v, minValue, std::max(minValue, maxValue));
  if (clamped == value) return;
  value = clamped;
  onValueChanged.Raise(this, {value});
}

}  // namespace qor::platform
