#pragma once
// An authored hook carried by challenge content; nothing reads it.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qor {

struct CustomChallengeEvent {
  float timeStamp = 0;
  std::string cumstomBehaviour;  // asset path of the authored behaviour, empty when none
};

void from_json(const nlohmann::json& j, CustomChallengeEvent& out);

}  // namespace qor
