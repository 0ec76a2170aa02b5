#pragma once
// Marker on every narrative source: set on the one that started last.
#include "platform/scene/Component.h"

namespace qor {

class MainTrack : public platform::Component {
 public:
  bool playingRightNow = false;
};

}  // namespace qor
