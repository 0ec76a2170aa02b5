#pragma once
// Placed by scene content: a few seconds after it starts it releases the clips of idle audio
// sources and switches itself off. Rewinds give it the time back.
#include "platform/scene/Component.h"

namespace qor {

struct RewindEventArgs;

class AudioSourceMemoryCleaner : public platform::Component {
 public:
  float delay = 6;
  float timer() const { return timer_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Rewind(const RewindEventArgs& e);
  float timer_ = 0;
  platform::Subscription rewind_;
  bool done_ = false;
};

}  // namespace qor
