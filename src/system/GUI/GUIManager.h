#pragma once
// The screen state. Screens and their transitions grow here; for now it holds the state
// that the start sequence, focus handling and playback read and set.
#include "platform/scene/Component.h"
#include "system/GUI/GUIState.h"

namespace qor {

class GUIManager : public platform::Component {
 public:
  GUIState currentGUIState = GUIState::NoState;
  int storyInFocusID = 0;
  int chapterInFocusID = 0;
  bool chapterIsPlaying = false;

  static GUIManager* Instance();
  static GUIState CurrentGUIState();
  static void SetCurrentGUIState(GUIState state);
  static void TransitionSplashToMainMenu();
  void _TransitionSplashToMainMenu();
};

}  // namespace qor
