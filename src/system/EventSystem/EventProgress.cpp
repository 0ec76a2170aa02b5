/*
 * Moves resume positions and answers between three nested maps and flat settings keys. Load, Save
 * and the resets all build their keys with the same three functions, so a format change there
 * reaches all of them, but values stored under the old format are no longer found.
 */
#include "system/EventSystem/EventProgress.h"

#include "platform/core/World.h"

namespace qor {

namespace {

// Does not flush, so ResetAll can clear 4 x 20 = 80 chapters and save once.
void DeleteChapterKeys(platform::Settings& settings, int story, int chapter) {
  settings.DeleteKey(EventProgress::StartingPointKey(story, chapter));
  settings.DeleteKey(EventProgress::CueKey(story, chapter));
  for (int k = 0; k < EventProgress::kStoredCues; ++k) settings.DeleteKey(EventProgress::ChoiceKey(story, chapter, k));
}

}  // namespace

std::string EventProgress::StartingPointKey(int story, int chapter) {
  return "lastStartingPoint;" + std::to_string(story) + ";" + std::to_string(chapter);
}

std::string EventProgress::CueKey(int story, int chapter) {
  return "lastCueID;" + std::to_string(story) + ";" + std::to_string(chapter);
}

// ChoiceKey(1, 4, 7) gives "choices;1;4;7".
std::string EventProgress::ChoiceKey(int story, int chapter, int cue) {
  return "choices;" + std::to_string(story) + ";" + std::to_string(chapter) + ";" + std::to_string(cue);
}

EventProgress& EventProgress::Current() { return platform::World::Current().Static<EventProgress>(); }

// Merges rather than replaces: a missing key leaves the map entry as it was. The HasKey test comes
// first because indexing a map would create a zero entry.
void EventProgress::Load(const platform::Settings& settings) {
  for (int s = 0; s < kStoredStories; ++s) {
    for (int c = 0; c < kStoredChapters; ++c) {
      if (const auto key = StartingPointKey(s, c); settings.HasKey(key)) lastStartingPoint[s][c] = settings.GetFloat(key);
      if (const auto key = CueKey(s, c); settings.HasKey(key)) lastCueID[s][c] = settings.GetInt(key);
      for (int k = 0; k < kStoredCues; ++k)
        if (const auto key = ChoiceKey(s, c, k); settings.HasKey(key)) choices[s][c][k] = settings.GetInt(key);
    }
  }
}

void EventProgress::Save(platform::Settings& settings) const {
  for (const auto& [s, chapters] : lastStartingPoint)
    for (const auto& [c, time] : chapters) settings.SetFloat(StartingPointKey(s, c), time);
  for (const auto& [s, chapters] : lastCueID)
    for (const auto& [c, cue] : chapters) settings.SetInt(CueKey(s, c), cue);
  for (const auto& [s, chapters] : choices)
    for (const auto& [c, cues] : chapters)
      for (const auto& [k, answer] : cues) settings.SetInt(ChoiceKey(s, c, k), answer);
  settings.Save();
}

void EventProgress::ResetChapter(platform::Settings& settings, int story, int chapter) {
  DeleteChapterKeys(settings, story, chapter);
  // The story is looked up with find so that an unknown one is not added. Indexing by chapter does
  // add a missing chapter, with position 0, and the next Save writes it out.
  if (auto it = lastStartingPoint.find(story); it != lastStartingPoint.end()) it->second[chapter] = 0;
  if (auto it = lastCueID.find(story); it != lastCueID.end()) it->second[chapter] = 0;
  if (auto it = choices.find(story); it != choices.end()) it->second[chapter].clear();
  settings.Save();
}

void EventProgress::ResetAll(platform::Settings& settings) {
  for (int s = 0; s < kStoredStories; ++s)
    for (int c = 0; c < kStoredChapters; ++c) DeleteChapterKeys(settings, s, c);
  // The maps must be emptied along with the keys, or the next Save would write the old progress
  // back.
  lastStartingPoint.clear();
  lastCueID.clear();
  choices.clear();
  settings.Save();
}

}  // namespace qor
