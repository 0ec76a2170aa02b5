#pragma once
// Starts the app: the start sequence that loads progress and content, creates the system
// manager and its structure systems, and hands the screens from the splash to the main menu.
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor {

class StartupManager : public platform::Component {
 public:
  platform::GameObject* splashScreen = nullptr;  // carries a video player

  static StartupManager* Instance();
  bool sequenceDone() const { return sequenceDone_; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  platform::Routine StartupSequence();
  void InitializeSystems();
  bool sequenceDone_ = false;
};

}  // namespace qor
