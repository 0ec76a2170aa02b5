#include "system/DifficultySystem/DifficultySystem.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "system/DifficultySystem/DifficultyReferences.h"
#include "system/GUI/OptionsMenuController.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using Single = platform::SingleInstance<DifficultySystem>;

void DifficultySystem::Awake() { Single::Register(this); }

// A stored level outside 0-2 (an edited or damaged record) would index past the per-level
// tables, so it is clamped on the way in as well.
int DifficultySystem::SavedLevel() { return DifficultyReferences::Clamp(SaveGameManager::GetSavedDifficulty()); }

void DifficultySystem::Instantiate() {
  if (Single::Get()) return;
  auto& obj = platform::World::Current().scene().CreateObject("DifficultySystem");
  auto& d = obj.AddComponent<DifficultySystem>();
  d.difficulty = SavedLevel();
}

DifficultySystem* DifficultySystem::instance() {
  if (!Single::Get()) Instantiate();
  return Single::Get();
}

int DifficultySystem::GetDifficulty() { return instance()->difficulty; }

void DifficultySystem::ChangeDifficulty(int newDif) {
  const int level = DifficultyReferences::Clamp(newDif);
  instance()->difficulty = level;
  SaveGameManager::SetSavedDifficulty(level);
}

void DifficultySystem::ReloadFromSave() {
  instance()->difficulty = SavedLevel();
  ShowCurrentDifficultyInOptionsMenu();
}

// The options menu shows the new level.
void DifficultySystem::ShowCurrentDifficultyInOptionsMenu() {
  OptionsMenuController::ShowCurrentDifficulty();
}

}  // namespace qor
