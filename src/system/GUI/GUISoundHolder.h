#pragma once
// Authored asset listing the interface sounds: { "kind": "GUISoundHolder",
// "AudioClips": ["AudioFiles/Click", ...] } (clip asset paths).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qor {

struct GUISoundHolder {
  static constexpr std::string_view AssetKind = "GUISoundHolder";
  std::string name;
  std::vector<std::string> AudioClips;
};

inline void from_json(const nlohmann::json& j, GUISoundHolder& h) {
  h.AudioClips = j.value("AudioClips", std::vector<std::string>{});
}

}  // namespace qor
