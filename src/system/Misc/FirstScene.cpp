/*
 * Creates the first scene's objects in a fixed order, with BuildCommon as the part both entry
 * points share. Build adds the screens with their helpers and leaves the systems to
 * StartupManager's routine, while BuildWired creates the system manager and structure systems
 * before it returns and leaves startup null.
 */
#include "system/Misc/FirstScene.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/DataCollection/DataCollection.h"
#include "system/Debug/DebugHud.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/LowPolySystem.h"
#include "system/GUI/UserInputController.h"
#include "system/Misc/BackgroundHelper.h"
#include "system/Misc/Configurations.h"
#include "system/Misc/StartupManager.h"
#include "system/Misc/SystemManager.h"

namespace qor {

namespace {

FirstScene BuildCommon(platform::World& world, const AudioSystem::PoolSizes& pools) {
  auto& scene = world.scene();
  FirstScene out;
  out.configurations = &scene.CreateObject("Configurations").AddComponent<Configurations>();
  out.backgroundHelper = &scene.CreateObject("BackgroundHelper").AddComponent<BackgroundHelper>();
  out.gui = &scene.CreateObject("GUIManager").AddComponent<GUIManager>();
  scene.CreateObject("DataCollection").AddComponent<DataCollection>();
  out.audio = &AudioSystem::CreateInScene(world, pools);
  return out;
}

}  // namespace

FirstScene FirstScene::Build(platform::World& world, const AudioSystem::PoolSizes& pools,
                             const std::string& screensPath) {
  FirstScene out = BuildCommon(world, pools);
  // A failed BuildScreens counts like an empty path: no touch recogniser, stage or splash, but the
  // rest of the scene is still built.
  const bool screens = !screensPath.empty() && BuildScreens(world, screensPath);
  // The touch recogniser reads the screens' pointer.
  if (screens) world.scene().CreateObject("UserInputController").AddComponent<UserInputController>();
  // The stage the story cards show their chapter's model from.
  if (screens) LowPolySystem::CreateInScene(world);
  // The two app-load hooks run once the first scene is there:
  QorRunnerBoot::Boot();
  DebugHud::Bootstrap();
  out.startup = &world.scene().CreateObject("StartupManager").AddComponent<StartupManager>();
  // When splashScreen stays null, the start sequence waits one second in place of the video.
  if (screens && out.gui && !out.gui->splashScreenGUIElements.empty())
    out.startup->splashScreen = out.gui->splashScreenGUIElements.front();
  return out;
}

FirstScene FirstScene::BuildWired(platform::World& world, const AudioSystem::PoolSizes& pools) {
  FirstScene out = BuildCommon(world, pools);
  // The manager has to exist first, since the next call reaches it through SystemManager::Instance
  // and creates nothing without one.
  StartupManager::InitializeSystems(world);
  SystemManager::InstantiateStructureSystems();
  return out;
}

}  // namespace qor
