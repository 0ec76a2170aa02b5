#pragma once
// Where the mixed output goes. A sink that does not render gets no samples: the device then
// only moves the sources along in time (clips need not even be decoded).
#include <string>

namespace qor::platform {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual bool Renders() const = 0;
  virtual int SampleRate() const { return 48000; }
  // Interleaved stereo, `frames` frames; called on the main loop.
  virtual void Write(const float* interleaved, int frames) = 0;
  // Flushes and closes the output; false (with `error`) when that failed.
  virtual bool Close(std::string* error = nullptr) {
    (void)error;
    return true;
  }
};

}  // namespace qor::platform
