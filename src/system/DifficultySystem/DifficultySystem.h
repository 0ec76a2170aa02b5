#pragma once
// The chosen difficulty level (0-2), read from the saved record and saved on every change.
#include "platform/scene/Component.h"

namespace qor {

class DifficultySystem : public platform::Component {
 public:
  int difficulty = 1;

  // Creates "DifficultySystem" with the level from the save, unless one exists.
  static void Instantiate();
  // The instance; created first when there is none.
  static DifficultySystem* instance();
  static int GetDifficulty();
  // Clamps to 0-2, keeps it and saves it.
  static void ChangeDifficulty(int newDif);
  // Takes the level from the save again (after a load or a reset).
  static void ReloadFromSave();

 protected:
  void Awake() override;

 private:
  static int SavedLevel();
  static void ShowCurrentDifficultyInOptionsMenu();
};

}  // namespace qor
