/*
 * Lets tests load real files without shipped content: a clip root makes a temporary folder,
 * registers an asset store over it in the world's services and removes the folder when it is
 * destroyed. It has to exist before code asks that store for a clip or record.
 */
#pragma once
// Silent WAV clips of given lengths under a temporary asset root, and an asset store on it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"

namespace qor::test {

inline void WriteSilentWav(const std::filesystem::path& file, double seconds, int rate = 8000) {
  std::filesystem::create_directories(file.parent_path());
  // Adding 0.5 rounds to the nearest sample; one second at 8000 Hz gives 8000 frames and 16000
  // data bytes.
  const auto frames = static_cast<std::uint32_t>(seconds * rate + 0.5);
  const std::uint32_t dataBytes = frames * 2;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  const std::vector<char> zeros(dataBytes, 0);
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

class ClipRoot {
 public:
  explicit ClipRoot(TestWorld& w) : root(MakeTempFolder("clips")) {
    w->services().Emplace<platform::AssetStore>(std::vector<std::filesystem::path>{root}, &w->log());
  }
  ~ClipRoot() {
    // The error code overload reports a failed delete without throwing, since an exception leaving
    // a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Writes "<path>.wav" of `seconds` length; returns the asset path.
  std::string Clip(const std::string& path, double seconds) {
    WriteSilentWav(root / (path + ".wav"), seconds);
    return path;
  }
  void Record(const std::string& path, const std::string& json) {
    std::filesystem::create_directories((root / path).parent_path());
    std::ofstream(root / (path + ".json")) << json;
  }

  std::filesystem::path root;
};

}  // namespace qor::test
