/*
 * Fills a TimelineMedia from JSON by key; the name has no key here, so it must be set elsewhere.
 */
#include "system/ContentCreation/TimelineMedia.h"

#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, TimelineMedia& out) {
  using content::Read;
  Read(j, "cueID", out.cueID);
  Read(j, "musicTrack", out.musicTrack);
  Read(j, "narrativeTrack", out.narrativeTrack);
  content::ReadEnum(j, "playingAfter", out.playingAfter,
                    {{"Beginning", PlayingAfter::Beginning}, {"Part", PlayingAfter::Part},
                     {"Challenge", PlayingAfter::Challenge}, {"StoryChoice", PlayingAfter::StoryChoice}});
  content::ReadIndicator(j, "indicator", out.indicator);
  // JSON keys match exactly, so content has to use this spelling, with one s at the end.
  Read(j, "challengeSucces", out.challengeSucces);
}

}  // namespace qor
