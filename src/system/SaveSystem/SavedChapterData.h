#pragma once
// One chapter's progress in the saved record.
#include "system/ContentCreation/MediaType.h"
#include "system/ContentCreation/StoryChoiceIndicator.h"

namespace qor {

struct SavedChapterData {
  int storyRef = 0;
  int chapterID = 0;
  int partID = 0;        // cue number of the last part begun
  float timeStamp = 0;   // seconds of timeline time
  bool challengeOutcome = false;
  StoryChoiceIndicator storyChoiceIndicator = StoryChoiceIndicator::A;
  MediaType mediaType = MediaType::Challenge;
  bool chapterIsFinished = false;

  bool operator==(const SavedChapterData&) const = default;
};

}  // namespace qor
