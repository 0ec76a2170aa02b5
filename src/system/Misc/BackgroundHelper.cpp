/*
 * Turns the app's focus changes into gameplay pauses and resumes, on Android and iPhone only. A
 * loss in playmode sets pausedByFocus and pauses; the next gain in playmode resumes only when that
 * mark is set, so a pause that was already in force outlives the trip to the background.
 * appIsInFocus follows the focus on every platform and in every GUI state.
 */
#include "system/Misc/BackgroundHelper.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/DeviceInfo.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

using namespace platform;

namespace {
constexpr FacadeInfo kFacade{"[QOR] ", "BackgroundHelper", "place one in the first scene; the app counts as in focus"};
}  // namespace

BackgroundHelper* BackgroundHelper::Instance() { return SingleInstance<BackgroundHelper>::Get(); }

bool BackgroundHelper::PausesWithFocus() {
  auto* device = World::Current().services().Find<DeviceInfo>();
  // Without a registered DeviceInfo this is false, and focus changes then leave gameplay alone.
  return device && (device->platform == PlatformKind::Android || device->platform == PlatformKind::IPhone);
}

bool BackgroundHelper::GetFocusState() {
  auto* b = Require(Instance(), kFacade, "GetFocusState");
  return b ? b->appIsInFocus : true;
}

void BackgroundHelper::OnApplicationFocus(bool hasFocus) {
  auto& log = world().log();
  const bool inPlaymode = GUIManager::CurrentGUIState() == GUIState::Playmode;
  if (hasFocus) {
    log.Info("APP IS IN FOCUS");
    appIsInFocus = true;
    if (PausesWithFocus() && inPlaymode && pausedByFocus) {
      pausedByFocus = false;
      EventSystem::ResumeGameplay(true);
    }
    return;
  }
  log.Info("APP IS OUT OF FOCUS");
  // A pause already in force (automatic or by hand) is left alone.
  if (PausesWithFocus() && inPlaymode && !AutopauseSystem::IsPaused() && !AutopauseSystem::IsManuallyPaused()) {
    pausedByFocus = true;
    EventSystem::PauseGameplay(true);
  }
  // Cleared after the pause: whatever PauseGameplay runs synchronously still reads true from
  // GetFocusState.
  appIsInFocus = false;
}

}  // namespace qor
