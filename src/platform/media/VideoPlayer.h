#pragma once
// The splash video player: plays for `length` seconds of real time once started.
#include "platform/core/World.h"
#include "platform/scene/Component.h"

namespace qor::platform {

class VideoPlayer : public Component {
 public:
  double length = 0;  // seconds; 0 while the player reports none
  double time = 0;
  bool isPlaying() const { return playing_; }
  void Play() { playing_ = true; }
  void Stop() {
    playing_ = false;
    time = 0;
  }

 protected:
  void Update() override {
    if (!playing_) return;
    time += world().clock().unscaledDeltaTime;
    if (length > 0 && time >= length) {
      time = length;
      playing_ = false;
    }
  }

 private:
  bool playing_ = false;
};

}  // namespace qor::platform
