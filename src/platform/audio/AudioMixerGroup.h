#pragma once
// An output group of the mixer: sources routed to it are scaled by its volume.
#include <string>

namespace qor::platform {

class AudioMixerGroup {
 public:
  explicit AudioMixerGroup(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  float volumeDb = 0;  // decibels; -80 and below is silent

 private:
  std::string name_;
};

}  // namespace qor::platform
