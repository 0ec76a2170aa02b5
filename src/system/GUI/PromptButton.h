#pragma once
// The button of the story-choice prompt ("Vælg nu"): opens the answer cards and starts the
// choice countdown. Tap-gated like the other buttons; the interface click sounds with the
// view's click.
#include "system/GUI/TapGatedButtons.h"

namespace qor {

class PromptButton : public TapGatedButton {
 protected:
  void OnPress() override;
};

}  // namespace qor
