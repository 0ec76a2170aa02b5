#include "system/GUI/GUIManager.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"

namespace qor {

GUIManager* GUIManager::Instance() { return platform::SingleInstance<GUIManager>::Get(); }

GUIState GUIManager::CurrentGUIState() {
  auto* g = Instance();
  return g ? g->currentGUIState : GUIState::NoState;
}

void GUIManager::SetCurrentGUIState(GUIState state) {
  if (auto* g = Instance()) g->currentGUIState = state;
}

void GUIManager::TransitionSplashToMainMenu() {
  if (auto* g = Instance()) g->_TransitionSplashToMainMenu();
}

void GUIManager::_TransitionSplashToMainMenu() {
  currentGUIState = GUIState::MainMenu;
  world().log().Info("[GUI] Splash -> MainMenu");
}

}  // namespace qor
