#pragma once
// The pupil's options in the saved record.

namespace qor {

struct SavedOptionData {
  int difficulty = 1;  // 0 "Nem", 1 "Mellem", 2 "Svær"

  bool operator==(const SavedOptionData&) const = default;
};

}  // namespace qor
