/*
 * Fills a LowPolyData from JSON by key and limits its camera angle in a separate call.
 */
#include "system/ContentCreation/LowPolyData.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, LowPolyData& out) {
  content::Read(j, "modelPath", out.modelPath);
  content::Read(j, "yPosition", out.yPosition);
  content::Read(j, "CameraFOV", out.CameraFOV);
}

void LowPolyData::ClampToRange(std::vector<std::string>& notes, const std::string& prefix) {
  // With the prefix "lowPolyData." the field is named "lowPolyData.CameraFOV"; 200 becomes 179.
  content::ClampField(notes, prefix + "CameraFOV", CameraFOV, kMinCameraFOV, kMaxCameraFOV);
}

}  // namespace qor
