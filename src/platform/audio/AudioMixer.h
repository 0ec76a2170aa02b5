#pragma once
// The mix: a master group and named output groups under it, each with a volume in decibels.
// Group volumes are reached as exposed parameters by name; the master's is "MasterVolume".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioMixerGroup.h"

namespace qor::platform {

class AudioMixer {
 public:
  static constexpr const char* kMasterVolume = "MasterVolume";
  static constexpr float kSilentDb = -80.0f;

  AudioMixer();

  AudioMixerGroup& master() { return *master_; }
  // A group under the master; an existing group of that name is returned as it is.
  // `exposedVolume` (when not empty) names its volume as a parameter.
  AudioMixerGroup& CreateGroup(const std::string& name, const std::string& exposedVolume = "");
  AudioMixerGroup* FindGroup(const std::string& name) const;

  // Exposed parameters, in decibels. False when no parameter has that name.
  bool SetFloat(const std::string& name, float value);
  bool GetFloat(const std::string& name, float* value) const;

  // Linear gain of a source routed to `group` (nullptr: straight to the master).
  float GainOf(const AudioMixerGroup* group) const;
  // -80 dB and below is 0; otherwise 10^(dB/20).
  static float DecibelsToGain(float db);

 private:
  std::unique_ptr<AudioMixerGroup> master_;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::map<std::string, AudioMixerGroup*> exposed_;
};

}  // namespace qor::platform
