// A sound clip of any bytes (libsndfile detects the format from them, whatever the name),
// opened and decoded as the asset store and the mixer do. A clip that opens has a usable
// rate and channel count, and decoded samples are exactly frames x channels floats.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::platform::AudioClip;
  using qor::fuzz::Check;
  static const auto file = qor::fuzz::ScratchFolder() / "clip.wav";
  qor::fuzz::WriteFile(file, qor::fuzz::Bytes(data, size));
  std::string error;
  auto clip = AudioClip::FromFile(file, &error);
  if (!clip) {
    Check(!error.empty(), "a refused clip says why");
    return 0;
  }
  Check(clip->frequency() > 0 && clip->channels() > 0 && clip->samples() >= 0, "an opened clip is usable");
  if (clip->Load())
    Check(clip->Data().size() == static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels()),
          "decoded samples fill the clip's length");
  return 0;
}
