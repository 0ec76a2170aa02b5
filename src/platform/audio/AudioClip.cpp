#include "platform/audio/AudioClip.h"

#include <sndfile.h>

#include <utility>

namespace qor::platform {

std::shared_ptr<AudioClip> AudioClip::FromFile(const std::filesystem::path& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    if (error) *error = std::string(sf_strerror(nullptr)) + ": " + path.string();
    return nullptr;
  }
  sf_close(f);
  if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
    if (error) *error = "not a usable sound file: " + path.string();
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name_ = path.stem().string();
  clip->path_ = path;
  clip->rate_ = info.samplerate;
  clip->channels_ = info.channels;
  clip->frames_ = info.frames;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int rate, int channels,
                                                  std::vector<float> interleaved) {
  if (rate <= 0 || channels <= 0) return nullptr;
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name_ = std::move(name);
  clip->rate_ = rate;
  clip->channels_ = channels;
  interleaved.resize(interleaved.size() - interleaved.size() % static_cast<std::size_t>(channels));
  clip->frames_ = static_cast<std::int64_t>(interleaved.size() / static_cast<std::size_t>(channels));
  clip->data_ = std::move(interleaved);
  clip->loaded_ = true;
  return clip;
}

AudioClip::~AudioClip() = default;

bool AudioClip::Load() const {
  std::lock_guard<std::mutex> lock(loadMutex_);
  if (loaded_) return true;
  if (failed_ || path_.empty()) return false;
  SF_INFO info{};
  SNDFILE* f = sf_open(path_.c_str(), SFM_READ, &info);
  if (!f || info.channels != channels_ || info.samplerate != rate_) {
    if (f) sf_close(f);
    failed_ = true;
    return false;
  }
  std::vector<float> samples(static_cast<std::size_t>(frames_) * static_cast<std::size_t>(channels_));
  const sf_count_t read = sf_readf_float(f, samples.data(), frames_);
  sf_close(f);
  if (read < 0) {
    failed_ = true;
    return false;
  }
  // A file that holds fewer frames than its header claims keeps what it has, silence after.
  data_ = std::move(samples);
  loaded_ = true;
  return true;
}

bool AudioClip::IsLoaded() const {
  std::lock_guard<std::mutex> lock(loadMutex_);
  return loaded_;
}

void AudioClip::Unload() {
  std::lock_guard<std::mutex> lock(loadMutex_);
  if (path_.empty()) return;  // clips made from samples have nothing to reload from
  std::vector<float>().swap(data_);
  loaded_ = false;
}

}  // namespace qor::platform
