#pragma once
// Pauses gameplay when the app loses focus in playmode and resumes it when focus returns.
// One is placed in the first scene; without one GetFocusState reads true (in focus) and the
// first such read in a world logs an error.
#include "platform/scene/Component.h"

namespace qor {

class BackgroundHelper : public platform::Component {
 public:
  bool appIsInFocus = true;
  bool pausedByFocus = false;

  static BackgroundHelper* Instance();
  static bool PausesWithFocus();
  static bool GetFocusState();

 protected:
  void OnApplicationFocus(bool hasFocus) override;
};

}  // namespace qor
