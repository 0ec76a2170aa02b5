/*
 * Opens a sound file in two stages: FromFile reads only the header and checks its figures, and
 * Load decodes the samples when they are wanted. Clips made by FromSamples are complete at once
 * and have no path, which is how Unload knows to leave them alone. Load, IsLoaded and Unload take
 * the same mutex around the samples and the loaded flag.
 */
#include "platform/audio/AudioClip.h"

#include <sndfile.h>

#include <new>
#include <system_error>
#include <utility>

#include "platform/text/Format.h"

namespace qor::platform {

namespace {

// Why a header's figures cannot be a clip; empty when they can.
std::string Unusable(const SF_INFO& info) {
  // Comes first because both divisions below need a positive rate and channel count.
  if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) return "not a usable sound file";
  const double seconds = static_cast<double>(info.frames) / info.samplerate;
  // Dividing the limit by the channels avoids multiplying frames by channels, which a forged or
  // damaged header could make overflow.
  if (seconds > AudioClip::kMaxSeconds || info.frames > AudioClip::kMaxSamples / info.channels)
    return Format("its header claims {0} frames in {1} channels at {2} Hz ({3:F0} s), more than a clip may hold "
                  "({4:F0} s, {5} samples)",
                  info.frames, info.channels, info.samplerate, seconds, AudioClip::kMaxSeconds,
                  AudioClip::kMaxSamples);
  return {};
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromFile(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = (std::filesystem::exists(path, ec) ? "not a regular file: " : "no such file: ") + path.string();
    return nullptr;
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    // With no handle to ask, a null argument fetches the error of the failed open.
    if (error) *error = std::string(sf_strerror(nullptr)) + ": " + path.string();
    return nullptr;
  }
  sf_close(f);
  if (const std::string why = Unusable(info); !why.empty()) {
    if (error) *error = why + ": " + path.string();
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
  // Drops an incomplete last frame: 7 samples in 2 channels become 6, which makes 3 frames.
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
  // A failure is final: Unload does not reset the flag, so the file is not tried again for this
  // clip.
  if (failed_ || path_.empty()) return false;
  SF_INFO info{};
  SNDFILE* f = sf_open(path_.c_str(), SFM_READ, &info);
  // The file may have changed since its header was read. More channels than expected would make
  // the read below write past a buffer sized from channels_.
  if (!f || info.channels != channels_ || info.samplerate != rate_) {
    if (f) sf_close(f);
    failed_ = true;
    return false;
  }
  // frames_ passed the limits when the clip was opened; the memory may still be short.
  std::vector<float> samples;
  try {
    // resize fills with zeros, which is the silence left after a short read.
    samples.resize(static_cast<std::size_t>(frames_) * static_cast<std::size_t>(channels_));
  } catch (const std::bad_alloc&) {
    sf_close(f);
    failed_ = true;
    return false;
  }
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
  // Swapping with an empty vector releases the memory, whereas clear() would keep the capacity.
  std::vector<float>().swap(data_);
  loaded_ = false;
}

}  // namespace qor::platform
