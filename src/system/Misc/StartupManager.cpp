/*
 * Runs the app's start as one routine, launched from Start once Awake has set sleep, background
 * running and frame rate. Saved game, story assets, card buttons and systems are handled in that
 * order before the routine first suspends. It then waits for the splash video, or one second
 * without an active splash, and opens the main menu; sequenceDone turns true a frame later.
 */
#include "system/Misc/StartupManager.h"

#include "platform/core/World.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/DeviceInfo.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/DataCollection/DataCollection.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using namespace platform;

namespace {

// The host's device facts, or the defaults when it gave none.
const DeviceInfo& DeviceFacts() {
  static const DeviceInfo none;
  const auto* device = World::Current().services().Find<DeviceInfo>();
  return device ? *device : none;
}

}  // namespace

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
  DataCollection::SetBatteryLevelStart(DeviceFacts().batteryLevel);
  DataCollection::SetMobileOS(DeviceFacts().operatingSystem);
  DataCollection::SetMobileModel(DeviceFacts().deviceModel);
  SaveGameManager::LoadGame();
  ContentLoaderSystem::Instantiate();
  ContentLoaderSystem::LoadStoryAssets();
  GUIManager::InitializeStoryCardButtons();
  // Has to precede the next call, which finds the manager through its registered instance.
  InitializeSystems(world());
  SystemManager::InstantiateStructureSystems();

  if (!splashScreen || !splashScreen->activeSelf()) {
    co_await WaitSecondsRealtime(1.0);
    GUIManager::TransitionSplashToMainMenu();
    co_await NextFrame();
    sequenceDone_ = true;
    co_return;
  }
  // A splash without a video player skips the wait, and the menu follows at once.
  auto* video = splashScreen->GetComponentInChildren<VideoPlayer>();
  while (video && video->isPlaying()) co_await NextFrame();
  // Hidden now but destroyed 3 s later; the pointer is cleared so that nothing here reaches the
  // object after that.
  splashScreen->SetActive(false);
  world().scene().Destroy(splashScreen, 3.0f);
  splashScreen = nullptr;
  GUIManager::TransitionSplashToMainMenu();
  co_await NextFrame();
  sequenceDone_ = true;
}

}  // namespace qor
