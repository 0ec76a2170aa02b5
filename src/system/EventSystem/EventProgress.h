#pragma once
// Per-chapter resume position and story-choice answers, shared by every event controller of
// the app run and kept in the stored settings.
//
//   "lastStartingPoint;s;c"  float  timeline time at which the resume cue began
//   "lastCueID;s;c"          int    cue to resume the chapter at
//   "choices;s;c;k"          int    answer (A = 0 ... D = 3) given at cue k
#include <map>
#include <string>

#include "platform/services/Settings.h"

namespace qor {

struct EventProgress {
  // Only these ranges are restored from the stored settings.
  static constexpr int kStoredStories = 4;
  static constexpr int kStoredChapters = 20;
  static constexpr int kStoredCues = 20;

  std::map<int, std::map<int, float>> lastStartingPoint;
  std::map<int, std::map<int, int>> lastCueID;
  std::map<int, std::map<int, std::map<int, int>>> choices;

  static std::string StartingPointKey(int story, int chapter);
  static std::string CueKey(int story, int chapter);
  static std::string ChoiceKey(int story, int chapter, int cue);

  // Reads the keys present for stories 0-3, chapters 0-19 and cues 0-19 into the maps.
  void Load(const platform::Settings& settings);
  // Writes every entry of the three maps, then flushes.
  void Save(platform::Settings& settings) const;
  // Deletes the chapter's keys; where the story has entries, zeroes the position and empties
  // the answers of that chapter; flushes.
  void ResetChapter(platform::Settings& settings, int story, int chapter);
  // Deletes every restorable key, clears the maps, flushes.
  void ResetAll(platform::Settings& settings);

  // The process-wide maps of the current app run.
  static EventProgress& Current();
};

}  // namespace qor
