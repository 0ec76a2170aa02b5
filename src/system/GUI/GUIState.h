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

}  // namespace qor
