#pragma once
// Headless output: hears nothing, so sources only advance in time.
#include "platform/audio/AudioSink.h"

namespace qor::platform {

class NullAudioSink final : public AudioSink {
 public:
  bool Renders() const override { return false; }
  void Write(const float*, int) override {}
};

}  // namespace qor::platform
