#pragma once
// Drawing a view's draw list. Two back ends: `SoftwareRenderer` (into memory, for tests,
// the headless host and screenshots) and `SdlRenderer` (a window). Both draw shapes with
// rounded corners, sprites and textures tinted by their colour, and text runs with the
// view's font; text and sprites are drawn upright (rotation turns shapes only).
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace qor::platform {

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Render(const std::vector<DrawCmd>& list, Color clear) = 0;
};

}  // namespace qor::platform
