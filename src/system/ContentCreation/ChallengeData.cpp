#include "system/ContentCreation/ChallengeData.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, ChallengeData& out) {
  using content::Read;
  content::ReadEnum(j, "type", out.type,
                    {{"SlowDown", ChallengeType::SlowDown}, {"KeepPace", ChallengeType::KeepPace},
                     {"SpeedUp", ChallengeType::SpeedUp}});
  Read(j, "choiceChallenge", out.choiceChallenge);
  Read(j, "duration", out.duration);
  content::ReadRecord(j, "customChallengeEvent", out.customChallengeEvent);
  Read(j, "positiveFeedback", out.positiveFeedback);
  Read(j, "negativeFeedback", out.negativeFeedback);
  Read(j, "positiveOpener", out.positiveOpener);
  Read(j, "negativeOpener", out.negativeOpener);
  Read(j, "SpeedUpFeedback", out.SpeedUpFeedback);
  Read(j, "KeepPaceFeedback", out.KeepPaceFeedback);
  Read(j, "SlowDownFeedback", out.SlowDownFeedback);
  Read(j, "introMusic", out.introMusic);
  Read(j, "SpeedUpMusic", out.SpeedUpMusic);
  Read(j, "KeepPaceMusic", out.KeepPaceMusic);
  Read(j, "SlowDownMusic", out.SlowDownMusic);
}

void ChallengeData::ClampToRange(std::vector<std::string>& notes, const std::string& prefix) {
  content::ClampField(notes, prefix + "duration", duration, 0, kMaxDuration);
  // A length of 0 is kept: the challenge then ends on its first frame and is judged over
  // nothing, which is what such a record says, but hardly what its author meant.
  if (duration == 0) notes.push_back("field '" + prefix + "duration': 0 s; the challenge ends as it starts");
}

}  // namespace qor
