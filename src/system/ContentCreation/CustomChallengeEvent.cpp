/*
 * Fills a challenge event from JSON; an absent or null key leaves its field as it was.
 */
#include "system/ContentCreation/CustomChallengeEvent.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, CustomChallengeEvent& out) {
  content::Read(j, "timeStamp", out.timeStamp);
  content::Read(j, "cumstomBehaviour", out.cumstomBehaviour);
}

}  // namespace qor
