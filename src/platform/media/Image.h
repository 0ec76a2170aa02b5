#pragma once
// An interface image: a colour with alpha.
#include "platform/scene/Component.h"

namespace qor::platform {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

class Image : public Component {
 public:
  Color color;
};

}  // namespace qor::platform
