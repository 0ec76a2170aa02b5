#pragma once
// The screen state. Screens and their transitions grow here; for now it holds the state
// that the start sequence, focus handling and playback read and set. The manager is placed
// in the first scene; without one the static operations do nothing, CurrentGUIState reads
// NoState, and the first such call in a world logs an error.
#include "platform/scene/Component.h"
#include "system/GUI/GUIState.h"

namespace qor {

class GUIManager : public platform::Component {
 public:
  GUIState currentGUIState = GUIState::NoState;
  int storyInFocusID = 0;
  int chapterInFocusID = 0;
  bool chapterIsPlaying = false;

  // The instance, or nullptr when the scene holds none.
  static GUIManager* Instance();
  static GUIState CurrentGUIState();
  static void SetCurrentGUIState(GUIState state);
  static void TransitionSplashToMainMenu();
  void _TransitionSplashToMainMenu();
};

}  // namespace qor
