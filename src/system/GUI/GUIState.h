/*
 * Numbers the states the interface can be in and turns each into its name as text. A new state
 * needs an enumerator and a case in the switch.
 */
#pragma once

namespace qor {

enum class GUIState : int {
  NoState = 0,
  SplashScreen = 1,
  MainMenu = 2,
  ChapterSelect = 3,
  Playmode = 4,
  Options = 5,
  Timeline = 6,
  StoryChoice = 7,
  Prompt = 8,
  Explore = 9,
};

inline const char* GUIStateName(GUIState s) {
  switch (s) {
    case GUIState::NoState: return "NoState";
    case GUIState::SplashScreen: return "SplashScreen";
    case GUIState::MainMenu: return "MainMenu";
    case GUIState::ChapterSelect: return "ChapterSelect";
    case GUIState::Playmode: return "Playmode";
    case GUIState::Options: return "Options";
    case GUIState::Timeline: return "Timeline";
    case GUIState::StoryChoice: return "StoryChoice";
    case GUIState::Prompt: return "Prompt";
    case GUIState::Explore: return "Explore";
  }
  // Reached only by a number cast from outside the list.
  return "?";
}

}  // namespace qor
