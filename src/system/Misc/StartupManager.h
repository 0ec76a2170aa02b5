#pragma once
// Starts the app: the start sequence that loads progress and content, creates the system
// manager and its structure systems, and hands the screens from the splash to the main menu.
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor::platform {
class World;
}

namespace qor {

class StartupManager : public platform::Component {
 public:
  platform::GameObject* splashScreen = nullptr;  // carries a video player

  static StartupManager* Instance();
  bool sequenceDone() const { return sequenceDone_; }
  // Creates "System Manager" with the SystemManager, which registers itself.
  static void InitializeSystems(platform::World& world);

 protected:
  void Awake() override;
  void Start() override;

 private:
  platform::Routine StartupSequence();
  bool sequenceDone_ = false;
};

}  // namespace qor
