#include "system/Misc/StartupManager.h"

#include "platform/core/World.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/SingleInstance.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using namespace platform;

StartupManager* StartupManager::Instance() { return SingleInstance<StartupManager>::Get(); }

void StartupManager::Awake() {
  world().sleepTimeout = -1;  // never sleep
  world().runInBackground = true;
  world().clock().targetFrameRate = 30;
}

void StartupManager::Start() { StartRoutine(StartupSequence()); }

void StartupManager::InitializeSystems(World& w) {
  auto& obj = w.scene().CreateObject("System Manager");
  obj.AddComponent<SystemManager>();
}

Routine StartupManager::StartupSequence() {
  world().scene().LoadSceneAdditive(1);
  // PENDING: DataCollection.SetBatteryLevelStart(battery level 0-1, -1 when unknown)
  // PENDING: DataCollection.SetMobileOS(operating-system text)
  // PENDING: DataCollection.SetMobileModel(device model)
  SaveGameManager::LoadGame();
  ContentLoaderSystem::Instantiate();
  ContentLoaderSystem::LoadStoryAssets();
  GUIManager::InitializeStoryCardButtons();
  InitializeSystems(world());
  SystemManager::InstantiateStructureSystems();

  if (!splashScreen || !splashScreen->activeSelf()) {
    co_await WaitSecondsRealtime(1.0);
    GUIManager::TransitionSplashToMainMenu();
    co_await NextFrame();
    sequenceDone_ = true;
    co_return;
  }
  auto* video = splashScreen->GetComponentInChildren<VideoPlayer>();
  while (video && video->isPlaying()) co_await NextFrame();
  splashScreen->SetActive(false);
  world().scene().Destroy(splashScreen, 3.0f);
  splashScreen = nullptr;
  GUIManager::TransitionSplashToMainMenu();
  co_await NextFrame();
  sequenceDone_ = true;
}

}  // namespace qor
