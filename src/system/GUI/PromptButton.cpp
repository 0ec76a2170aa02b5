#include "system/GUI/PromptButton.h"

#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

namespace qor {

void PromptButton::OnPress() {
  // The prompt shows over playmode; a countdown already running means the cards are open.
  if (GUIManager::CurrentGUIState() != GUIState::Playmode || StoryChoiceRuntime::Running()) return;
  GUIManager::TransitionStoryChoicePromptToStoryChoice();
  EventSystem::UserPromptStoryChoice();
}

}  // namespace qor
