#include "system/GUI/GUIManager.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

namespace {
constexpr FacadeInfo kFacade{"[GUI] ", "GUIManager", "place one in the first scene"};
GUIManager* Required(std::string_view operation) { return Require(GUIManager::Instance(), kFacade, operation); }
}  // namespace

GUIManager* GUIManager::Instance() { return platform::SingleInstance<GUIManager>::Get(); }

GUIState GUIManager::CurrentGUIState() {
  auto* g = Required("CurrentGUIState");
  return g ? g->currentGUIState : GUIState::NoState;
}

void GUIManager::SetCurrentGUIState(GUIState state) {
  if (auto* g = Required("SetCurrentGUIState")) g->currentGUIState = state;
}

void GUIManager::TransitionSplashToMainMenu() {
  if (auto* g = Required("TransitionSplashToMainMenu")) g->_TransitionSplashToMainMenu();
}

void GUIManager::_TransitionSplashToMainMenu() {
  currentGUIState = GUIState::MainMenu;
  world().log().Info("[GUI] Splash -> MainMenu");
}

}  // namespace qor
