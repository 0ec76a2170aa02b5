#pragma once
// The 3-D model shown for a chapter on the chapter-select screen.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qor {

struct LowPolyData {
  std::string modelPath;  // asset path of the model
  float yPosition = 0;    // vertical placement of the model
  float CameraFOV = 60;   // degrees
};

void from_json(const nlohmann::json& j, LowPolyData& out);

}  // namespace qor
