/*
 * Turns decibel volumes into the linear gain a source is mixed at; parameter names point straight
 * at the groups, so a value set by name counts from the next gain asked for.
 */
#include "platform/audio/AudioMixer.h"

#include <cmath>

namespace qor::platform {

AudioMixer::AudioMixer() : master_(std::make_unique<AudioMixerGroup>("Master")) {
  exposed_[kMasterVolume] = master_.get();
}

AudioMixerGroup& AudioMixer::CreateGroup(const std::string& name, const std::string& exposedVolume) {
  AudioMixerGroup* g = FindGroup(name);
  if (!g) {
    groups_.push_back(std::make_unique<AudioMixerGroup>(name));
    g = groups_.back().get();
  }
  // A parameter name already in use moves to this group, and a group can gain further names by
  // repeated calls.
  if (!exposedVolume.empty()) exposed_[exposedVolume] = g;
  return *g;
}

AudioMixerGroup* AudioMixer::FindGroup(const std::string& name) const {
  if (name == master_->name()) return master_.get();
  for (auto& g : groups_)
    if (g->name() == name) return g.get();
  return nullptr;
}

bool AudioMixer::SetFloat(const std::string& name, float value) {
  auto it = exposed_.find(name);
  // NaN and infinity are refused like an unknown name, leaving the old volume.
  if (it == exposed_.end() || !std::isfinite(value)) return false;
  it->second->volumeDb = value;
  return true;
}

bool AudioMixer::GetFloat(const std::string& name, float* value) const {
  auto it = exposed_.find(name);
  if (it == exposed_.end()) return false;
  if (value) *value = it->second->volumeDb;
  return true;
}

float AudioMixer::GainOf(const AudioMixerGroup* group) const {
  float g = DecibelsToGain(master_->volumeDb);
  // The master is skipped here, or its -20 dB would count twice: 0.01 instead of 0.1.
  if (group && group != master_.get()) g *= DecibelsToGain(group->volumeDb);
  return g;
}

float AudioMixer::DecibelsToGain(float db) {
  if (!(db > kSilentDb)) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

}  // namespace qor::platform
