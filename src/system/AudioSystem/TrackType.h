#pragma once
// The typed tracks of the audio system.
#include <cstdint>

namespace qor {

enum class TrackType : std::int32_t {
  Music = 0,            // story and challenge music
  Narrative = 1,        // story narration; the playing narrative source is the main track for rewind
  Gameplay = 2,         // challenge sound effects and lines
  GUI = 3,              // interface sounds
  GUIThemeStory = 4,    // theme music of the story-select screen (one dedicated source)
  GUIThemeChapter = 5,  // theme music of the chapter-select screen (one dedicated source)
};

inline const char* TrackTypeName(TrackType t) {
  switch (t) {
    case TrackType::Music: return "Music";
    case TrackType::Narrative: return "Narrative";
    case TrackType::Gameplay: return "Gameplay";
    case TrackType::GUI: return "GUI";
    case TrackType::GUIThemeStory: return "GUIThemeStory";
    case TrackType::GUIThemeChapter: return "GUIThemeChapter";
  }
  return "Unknown";
}

}  // namespace qor
