#pragma once
// The pupil's saved record: app starts, chapter progress, options, class membership.
#include <vector>

#include "system/SaveSystem/SavedChapterData.h"
#include "system/SaveSystem/SavedClassData.h"
#include "system/SaveSystem/SavedOptionData.h"

namespace qor {

struct SavedData {
  static constexpr int CurrentSaveVersion = 1;

  int saveVersion = CurrentSaveVersion;
  int openCount = 0;
  int storyID = 0;
  std::vector<SavedChapterData> savedChapters;
  SavedOptionData savedOptionData;
  SavedClassData savedClassData;

  bool operator==(const SavedData&) const = default;
};

}  // namespace qor
