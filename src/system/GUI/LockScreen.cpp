/*
 * Locks the playmode screen against touches, by a button or after a time without one, and unlocks
 * it with a slider pulled to its end. Bind connects the scene's objects, then Update runs Rule at
 * intervals to lock or unlock by itself. There is no separate flag: the layer's blocksRaycasts is
 * the locked state and the button's interactable the availability, so both change at once while
 * the fades merely follow. Unlock sits on the slider and calls back through LockScreen::Instance.
 */
#include "system/GUI/LockScreen.h"

#include <string>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ViewLibrary.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

namespace qor {

using platform::FadeGroup;

namespace {

// Whether a story-choice countdown runs.
bool StoryChoiceRuns() { return StoryChoiceRuntime::Running() != nullptr; }

void SetGroup(FadeGroup* g, bool on) {
  if (!g) return;
  g->interactable = on;
  g->blocksRaycasts = on;
}

}  // namespace

LockScreen* LockScreen::Instance() { return platform::SingleInstance<LockScreen>::Get(); }

bool LockScreen::IsLocked() const { return _lockImage && _lockImage->blocksRaycasts; }
bool LockScreen::IsAvailable() const { return _lockButton && _lockButton->interactable; }

void LockScreen::Bind() {
  auto& w = world();
  auto* button = platform::FindInScene(w, "Playmode_LockButton");
  auto* layer = platform::FindInScene(w, "Playmode_LockLayer");
  auto* slider = platform::FindInScene(w, "Playmode_UnlockSlider");
  // Tested before any member is set, so a scene lacking one of the three leaves the lock unbound
  // as a whole.
  if (!button || !layer || !slider) {
    w.log().Warning("[Lock] The screens have no lock button, lock layer or unlock slider; no lock.");
    return;
  }
  _lockButton = button->GetComponent<platform::Button>();
  _lockIcon = button->GetComponent<FadeGroup>();
  if (!_lockIcon) _lockIcon = &button->AddComponent<FadeGroup>();
  _lockImage = layer->GetComponent<FadeGroup>();
  if (!_lockImage) _lockImage = &layer->AddComponent<FadeGroup>();
  _lockSlider = slider->GetComponent<platform::Slider>();
  if (!slider->GetComponent<Unlock>()) slider->AddComponent<Unlock>();
  if (_lockButton)
    subscriptions().Add(_lockButton->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) { EnableLockScreen(); }));
}

void LockScreen::Update() {
  const float dt = world().clock().unscaledDeltaTime;
  if (platform::CurrentInput().touching())
    idleSeconds = 0;
  else
    idleSeconds += dt;
  // Idle time counts every frame but is judged only every CheckSeconds, so the lock can come up to
  // about that much late.
  checkTimer += dt;
  if (checkTimer < CheckSeconds) return;
  checkTimer = 0;
  Rule();
}

void LockScreen::Rule() {
  // A running quiz takes the lock off and rules out locking by itself.
  if (QuizRuntime::IsActive()) {
    if (IsLocked()) DisableLockScreen();
    return;
  }
  if (IsLocked()) {
    // The layer lies over every screen: it goes with the playmode it was locked in.
    if (StoryChoiceRuns() || GUIManager::CurrentGUIState() != GUIState::Playmode) DisableLockScreen();
    return;
  }
  // AudioStop switches the button off, which makes IsAvailable fail, so nothing locks by itself
  // until the button is enabled again.
  if (IsAvailable() && !StoryChoiceRuns() && idleSeconds >= AutoLockSeconds &&
      GUIManager::CurrentGUIState() == GUIState::Playmode && !AutopauseSystem::IsManuallyPaused()) {
    EnableLockScreen();
    world().log().Info("[Lock] Locked by itself after " + std::to_string(static_cast<int>(AutoLockSeconds)) +
                       " s without a touch");
  }
}

platform::Routine LockScreen::Fade(FadeGroup* group, float target, FadeGroup* then, float thenTarget) {
  if (group) {
    // Starting from the present alpha lets a fade that replaces a cancelled one go on without a
    // jump.
    const float start = group->alpha;
    // The second fade starts as this one starts playing.
    if (then) iconFade_ = StartRoutine(Fade(then, thenTarget, nullptr, 0));
    for (float t = 0; t < FadeSeconds;) {
      co_await platform::NextFrame();
      t += world().clock().unscaledDeltaTime;
      // Capped at 1, so a long last frame does not overshoot the target.
      const float a = t < FadeSeconds ? t / FadeSeconds : 1;
      group->alpha = start + (target - start) * a;
    }
    group->alpha = target;
  }
}

void LockScreen::FadeLayerThenIcon(float layer, float icon) {
  // The icon's fade is a routine of its own and outlives a cancelled layer fade. Without both
  // cancels an old and a new fade would write the same alpha.
  layerFade_.Cancel();
  iconFade_.Cancel();
  layerFade_ = StartRoutine(Fade(_lockImage, layer, _lockIcon, icon));
}

void LockScreen::EnableLockScreen() {
  // Takes effect before any fading: the layer blocks touches from this line on.
  SetGroup(_lockImage, true);
  SetGroup(_lockIcon, false);
  if (_lockButton) _lockButton->interactable = false;
  if (_lockSlider) {
    _lockSlider->interactable = true;
    // The last unlock left the slider at its end, so it goes back to the start for the next pull.
    _lockSlider->SetValue(0);
  }
  FadeLayerThenIcon(1, 0);
}

void LockScreen::DisableLockScreen() {
  // Without this a lock taken off by Rule, with no touch involved, could return at the next check.
  idleSeconds = 0;
  SetGroup(_lockImage, false);
  SetGroup(_lockIcon, true);
  if (_lockButton) _lockButton->interactable = true;
  if (_lockSlider) _lockSlider->interactable = false;
  FadeLayerThenIcon(0, 1);
}

void LockScreen::AudioStart() {
  SetGroup(_lockIcon, true);
  if (_lockButton) _lockButton->interactable = true;
  iconFade_.Cancel();
  iconFade_ = StartRoutine(Fade(_lockIcon, 1, nullptr, 0));
}

void LockScreen::AudioStop() {
  // DisableLockScreen is not used here because it would bring the icon and the button back, and
  // both are to go.
  if (IsLocked()) {
    SetGroup(_lockImage, false);
    if (_lockSlider) _lockSlider->interactable = false;
    layerFade_.Cancel();
    layerFade_ = StartRoutine(Fade(_lockImage, 0, nullptr, 0));
  }
  SetGroup(_lockIcon, false);
  if (_lockButton) _lockButton->interactable = false;
  iconFade_.Cancel();
  iconFade_ = StartRoutine(Fade(_lockIcon, 0, nullptr, 0));
}

void Unlock::ShowValue(float value) {
  auto* own = gameObject().GetComponent<platform::RectTransform>();
  auto* knob = platform::FindByName(gameObject(), "Playmode_UnlockKnob");
  auto* knobRect = knob ? knob->GetComponent<platform::RectTransform>() : nullptr;
  if (!own || !knobRect || own->sizeDelta.x <= 0) return;
  // The knob travels the slider's width less its own. With 400 and 80 the travel is 320: value 0.5
  // puts the knob at 160 and the fill's edge at (160 + 80) / 400 = 0.6, the knob's far side.
  const float travel = own->sizeDelta.x - knobRect->sizeDelta.x;
  knobRect->anchoredPosition.x = value * travel;
  if (auto* fill = platform::FindByName(gameObject(), "Playmode_UnlockFill"))
    if (auto* r = fill->GetComponent<platform::RectTransform>())
      r->anchorMax.x = (value * travel + knobRect->sizeDelta.x) / own->sizeDelta.x;
}

void Unlock::Awake() {
  _lockSlider = gameObject().GetComponent<platform::Slider>();
  if (!_lockSlider) return;
  // Places the knob for the starting value, as no change event has come yet.
  ShowValue(_lockSlider->value);
  subscriptions().Add(_lockSlider->onValueChanged.Subscribe([this](const void*, const platform::ValueEventArgs& e) {
    ShowValue(e.value);
    // The slider stays at its end after this; EnableLockScreen resets it.
    if (e.value >= 1)
      if (auto* lock = LockScreen::Instance()) lock->DisableLockScreen();
  }));
  // Let go before the end: back to the start.
  subscriptions().Add(platform::CurrentInput().pointer.Subscribe([this](const void*, const platform::PointerEventArgs& e) {
    // Listens to the whole input, so letting go outside the slider counts too. At 1 the unlock has
    // already happened and the value is left alone.
    if (e.phase == platform::PointerPhase::Up && _lockSlider->value < 1) _lockSlider->SetValue(0);
  }));
}

}  // namespace qor
