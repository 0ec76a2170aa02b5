#pragma once
// The 3-D model shown for a chapter on the chapter-select screen.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qor {

struct LowPolyData {
  std::string modelPath;  // asset path of the model
  float yPosition = 0;    // vertical placement of the model
  float CameraFOV = 60;   // degrees, kMinCameraFOV to kMaxCameraFOV

  // A camera sees something only through a field of view between 0 and 180 degrees.
  static constexpr float kMinCameraFOV = 1;
  static constexpr float kMaxCameraFOV = 179;
  // Brings the fields into their range, with a note per field it changed; `prefix` leads the
  // field names ("lowPolyData.").
  void ClampToRange(std::vector<std::string>& notes, const std::string& prefix);
};

void from_json(const nlohmann::json& j, LowPolyData& out);

}  // namespace qor
