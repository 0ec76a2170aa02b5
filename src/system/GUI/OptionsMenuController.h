#pragma once
// The difficulty choice of the options menu. The three levels (0 Nem, 1 Mellem, 2 Svær)
// stand side by side as buttons; a marker behind them sits at the current level and slides
// to a new one in half a second, eased at both ends. While it slides no level takes a
// press. The arrows step one level down or up and stop at the ends; a level button jumps
// straight to its level. The reset button asks before the app is set back to its factory
// state.
#include <vector>

#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class Button;
class GameObject;
}  // namespace qor::platform

namespace qor {

class OptionsMenuController : public platform::Component {
 public:
  static constexpr int AuthoredDifficulty = 1;
  static constexpr float MoveSeconds = 0.5f;

  platform::Button* diffDown = nullptr;
  platform::Button* diffUp = nullptr;
  platform::Button* reset = nullptr;
  std::vector<platform::Button*> levelButtons;  // one per level, in level order
  platform::GameObject* difficultyPanel = nullptr;  // the marker
  float authoredPosX = 0;
  // Reference units between two levels: the authored distance of the first two level buttons.
  float difficultyStep = 310;

  // The last one started; none before.
  static OptionsMenuController* instance();
  // Puts the marker at the saved level at once and frees the level buttons.
  static void ShowCurrentDifficulty();

  void DiffDownIsPressed();
  void DiffUpIsPressed();
  void LevelIsPressed(int level);
  void ResetIsPressed();
  bool Moving() const { return moving_.Running(); }

  // Binds the authored elements by name and shows the current level.
  void Bind();

 protected:
  void OnDestroy() override;

 private:
  void ChangeTo(int level, platform::Button* pressed);
  void SetLevelsInteractable(bool state);
  // The chosen level in the story's colour, the others white.
  void ShowSelection(int level);
  platform::Routine MoveStrip(float shift);
  platform::RoutineHandle moving_;
};

}  // namespace qor
