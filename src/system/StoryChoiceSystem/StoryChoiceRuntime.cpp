/*
 * Counts the configured choice time down on the world's clock and mirrors it on two scene objects
 * found by name. Start loads the state and Update subtracts each frame's time. The countdown ends
 * either in Expire, when no time is left, or in EndChoice, called from outside; both go through
 * Reset.
 */
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/DataCollection/DataCollection.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/Configurations.h"

namespace qor {

StoryChoiceRuntime* StoryChoiceRuntime::Running() {
  EventController* controller = EventSystem::Instance();
  if (!controller) return nullptr;
  // A countdown marked for removal can still hang under the controller, so it is passed over.
  for (const auto& child : controller->gameObject().children())
    if (!child->pendingDestroy())
      if (auto* runtime = child->GetComponent<StoryChoiceRuntime>()) return runtime;
  return nullptr;
}

float StoryChoiceRuntime::Fill() const {
  // The guard also keeps the division away from zero. With 20 s configured and 5 s left the result
  // is 0.25.
  if (configuredDuration <= 0 || countdownDuration <= 0) return 0;
  return std::min(countdownDuration / configuredDuration, 1.0f);
}

void StoryChoiceRuntime::Start() {
  timeCircle = platform::FindInScene(world(), kTimerName);
  if (auto* o = platform::FindInScene(world(), kCountdownTextName)) countdownText = o->GetComponent<platform::Text>();
  configuredDuration = Configurations::ChoiceCountdownDuration();
  countdownDuration = configuredDuration;
  runCountdown = true;
  Show();
}

void StoryChoiceRuntime::Update() {
  if (!runCountdown) return;
  countdownDuration -= world().clock().deltaTime;
  // A configured time of 0 or less has nothing to count down: it runs out at once.
  if (countdownDuration <= 0 || configuredDuration <= 0) {
    Expire();
    return;
  }
  Show();
}

void StoryChoiceRuntime::Expire() {
  Reset();
  // The flag and the zero are set before the event is ended, so code run by that call already sees
  // a countdown that ran out.
  noChoiceExit = true;
  countdownDuration = 0;
  world().log().Info("[QOR] The story choice's time ran out; answer A is taken.");
  EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::A);
  if (GUIManager::Instance()) GUIManager::TransitionStorychoiceToPlaymode();
}

void StoryChoiceRuntime::Show() {
  const float fill = runCountdown ? Fill() : 0;
  if (auto* r = timeCircle ? timeCircle->GetComponent<platform::RectTransform>() : nullptr) r->anchorMax.x = fill;
  if (countdownText) {
    // Rounding up shows "3 s" at 2.1 s left, and "0 s" only when time is out or the countdown is
    // stopped.
    const int left = countdownDuration > 0 && runCountdown ? static_cast<int>(std::ceil(countdownDuration)) : 0;
    countdownText->text = std::to_string(left) + " s";
  }
}

void StoryChoiceRuntime::Reset() {
  DataCollection::AddTimeSpeedOnHV(countdownDuration);
  runCountdown = false;
  // Drawn after the flag is cleared: Show then gives an empty bar and "0 s" even when seconds were
  // left.
  Show();
}

void StoryChoiceRuntime::EndChoice() {
  Reset();
  world().scene().Destroy(&gameObject());
}

}  // namespace qor
