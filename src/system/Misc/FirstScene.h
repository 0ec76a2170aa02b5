#pragma once
// The app's first scene, built in one place for every host, test fixture and benchmark:
// "Configurations", "BackgroundHelper", "GUIManager", the audio tracks with the clip library
// of interface sounds, and "StartupManager", whose start sequence runs from the first frame
// (saved progress, catalogue, system manager and structure systems, then the main menu).
// A host with a screen (qor) also asks for the authored screens, whose splash then runs
// before the main menu; the headless simulator builds the same scene without them.
#include <string>

#include "system/AudioSystem/AudioSystem.h"

namespace qor::platform {
class World;
}

namespace qor {

class BackgroundHelper;
class Configurations;
class GUIManager;
class StartupManager;

struct FirstScene {
  Configurations* configurations = nullptr;
  BackgroundHelper* backgroundHelper = nullptr;
  GUIManager* gui = nullptr;
  AudioSystem* audio = nullptr;
  StartupManager* startup = nullptr;  // null in a wired scene

  // The first scene as the app starts it; with `screensPath`, the screen file built into it.
  static FirstScene Build(platform::World& world, const AudioSystem::PoolSizes& pools = {},
                          const std::string& screensPath = {});
  // The same scene without the start sequence, with the system manager and the structure
  // systems it would have created already in place (nothing is loaded from storage or the
  // catalogue): for fixtures and benchmarks that play chapters of their own.
  static FirstScene BuildWired(platform::World& world, const AudioSystem::PoolSizes& pools = {});
};

}  // namespace qor
