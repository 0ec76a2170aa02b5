/*
 * Runs the difficulty choice: a press goes through ChangeTo, which hands the new level to
 * DifficultySystem, recolours the buttons and starts a routine that slides the marker. Bind must
 * run first, as it registers the controller for the static calls and measures the marker's start
 * and step. The level buttons and arrows are off during a slide and come back on only while the
 * options screen is showing.
 */
#include "system/GUI/OptionsMenuController.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/PromptSystem.h"

namespace qor {

using platform::GameObject;

namespace {

// Held through World::Static, so instance() looks the controller up in the current world.
struct OptionsInstance {
  OptionsMenuController* controller = nullptr;
};

platform::RectTransform* Rect(GameObject* o) { return o ? o->GetComponent<platform::RectTransform>() : nullptr; }

platform::Button* ButtonOf(GameObject* o) { return o ? o->GetComponent<platform::Button>() : nullptr; }

void Fire(platform::Button* b, const char* trigger) {
  if (auto* a = b ? b->gameObject().GetComponent<platform::Animator>() : nullptr) a->SetTrigger(trigger);
}

}  // namespace

OptionsMenuController* OptionsMenuController::instance() {
  auto* w = platform::World::CurrentOrNull();
  return w ? w->Static<OptionsInstance>().controller : nullptr;
}

void OptionsMenuController::OnDestroy() {
  // A controller bound later may have taken the place, and it must stay registered when this one
  // goes.
  if (instance() == this) world().Static<OptionsInstance>().controller = nullptr;
}

void OptionsMenuController::Bind() {
  auto& w = world();
  world().Static<OptionsInstance>().controller = this;
  auto find = [&](const char* name) {
    GameObject* o = platform::FindInScene(w, name);
    if (!o) w.log().Warning(std::string("[Options] The screens have no element ") + name + ".");
    return o;
  };
  levelButtons = {ButtonOf(find("OptionsMenu_EasyButton")), ButtonOf(find("OptionsMenu_MediumButton")),
                  ButtonOf(find("OptionsMenu_HardButton"))};
  difficultyPanel = find("OptionsMenu_DifficultyMarker");
  // Two buttons at the same x would give a step of 0 and a marker that never moves, so the default
  // step is kept then.
  if (auto* a = levelButtons[0] ? Rect(&levelButtons[0]->gameObject()) : nullptr)
    if (auto* b = levelButtons[1] ? Rect(&levelButtons[1]->gameObject()) : nullptr)
      if (b->anchoredPosition.x != a->anchoredPosition.x) difficultyStep = b->anchoredPosition.x - a->anchoredPosition.x;
  // Must be read before ShowCurrentDifficulty moves the marker, since every later position is
  // counted from it.
  if (auto* r = Rect(difficultyPanel)) authoredPosX = r->anchoredPosition.x;
  for (int level = 0; level < static_cast<int>(levelButtons.size()); ++level)
    if (auto* b = levelButtons[static_cast<std::size_t>(level)])
      subscriptions().Add(b->onClick.Subscribe([this, level](const void*, const platform::ClickEventArgs&) { LevelIsPressed(level); }));
  for (auto [button, handler] : {std::pair{diffDown, &OptionsMenuController::DiffDownIsPressed},
                                 std::pair{diffUp, &OptionsMenuController::DiffUpIsPressed},
                                 std::pair{reset, &OptionsMenuController::ResetIsPressed}})
    if (button)
      subscriptions().Add(button->onClick.Subscribe([this, h = handler](const void*, const platform::ClickEventArgs&) { (this->*h)(); }));
  ShowCurrentDifficulty();
}

// Places the marker relative to AuthoredDifficulty: with a step of 310, level 0 puts it 310 left
// of its authored position, level 1 on it and level 2 310 right.
void OptionsMenuController::ShowCurrentDifficulty() {
  auto* c = instance();
  auto* r = c ? Rect(c->difficultyPanel) : nullptr;
  if (!r || !DifficultySystem::instance()) return;
  // A slide still running would overwrite the position set below on its next frame.
  c->moving_.Cancel();
  r->anchoredPosition.x = c->authoredPosX + c->difficultyStep * static_cast<float>(DifficultySystem::GetDifficulty() - AuthoredDifficulty);
  c->ShowSelection(DifficultySystem::GetDifficulty());
  // A cancelled slide never reaches its own re-enabling, so the buttons are freed here.
  if (GUIManager::CurrentGUIState() == GUIState::Options) c->SetLevelsInteractable(true);
}

void OptionsMenuController::ShowSelection(int level) {
  const platform::Color chosen = GUIManager::GetStoryColor(GUIManager::GetStoryIDInFocus());
  const platform::Color white{1, 1, 1, 1}, ink{0x1D / 255.0f, 0x22 / 255.0f, 0x30 / 255.0f, 1};
  for (int i = 0; i < static_cast<int>(levelButtons.size()); ++i) {
    auto* b = levelButtons[static_cast<std::size_t>(i)];
    if (!b) continue;
    if (auto* img = b->gameObject().GetComponent<platform::Image>()) img->color = i == level ? chosen : white;
    for (auto& child : b->gameObject().children())
      if (auto* t = child->GetComponent<platform::Text>()) t->color = i == level ? white : ink;
  }
}

void OptionsMenuController::SetLevelsInteractable(bool state) {
  for (auto* b : {diffDown, diffUp})
    if (b) b->interactable = state;
  for (auto* b : levelButtons)
    if (b) b->interactable = state;
}

// The trigger fires even for a press that changes nothing, such as an arrow at the end of the
// range. The level is changed before the slide starts, so a slide cut short still leaves the new
// level in force.
void OptionsMenuController::ChangeTo(int level, platform::Button* pressed) {
  Fire(pressed, "optionsPressed");
  if (!DifficultySystem::instance()) return;
  const int current = DifficultySystem::GetDifficulty();
  // MoveStrip's shift is counted from where the marker stands, so a second slide begun midway
  // would end off a level.
  if (level < 0 || level > 2 || level == current || Moving()) return;
  SetLevelsInteractable(false);
  DifficultySystem::ChangeDifficulty(level);
  ShowSelection(level);
  moving_ = StartRoutine(MoveStrip(difficultyStep * static_cast<float>(level - current)));
}

// Without a DifficultySystem this only gives the arrows a number to step from; ChangeTo then
// returns before using it.
static int CurrentLevel() { return DifficultySystem::instance() ? DifficultySystem::GetDifficulty() : OptionsMenuController::AuthoredDifficulty; }

void OptionsMenuController::DiffDownIsPressed() { ChangeTo(CurrentLevel() - 1, diffDown); }
void OptionsMenuController::DiffUpIsPressed() { ChangeTo(CurrentLevel() + 1, diffUp); }
void OptionsMenuController::LevelIsPressed(int level) {
  ChangeTo(level, level >= 0 && level < static_cast<int>(levelButtons.size()) ? levelButtons[static_cast<std::size_t>(level)] : nullptr);
}

// Only asks; nothing is reset here.
void OptionsMenuController::ResetIsPressed() {
  Fire(reset, "optionsPressed");
  PromptSystem::DisplayPrompt(PromptIdentifier::RESET_TO_FACTORY);
}

platform::Routine OptionsMenuController::MoveStrip(float shift) {
  auto* r = Rect(difficultyPanel);
  if (!r) co_return;
  const float start = r->anchoredPosition.x, end = start + shift;
  float elapsed = 0;
  while (elapsed < MoveSeconds) {
    co_await platform::NextFrame();
    elapsed += world().clock().deltaTime;
    const float a = std::clamp(elapsed / MoveSeconds, 0.0f, 1.0f);
    // Smoothstep: a quarter of the way through the time, e is about 0.16, at half it is 0.5, and
    // the speed is 0 at both ends.
    const float e = 3 * a * a - 2 * a * a * a;
    r->anchoredPosition.x = end * e + start * (1 - e);
  }
  r->anchoredPosition.x = end;
  // If the options screen was left during the slide, the buttons stay off until
  // ShowCurrentDifficulty runs with it open.
  if (GUIManager::CurrentGUIState() == GUIState::Options) SetLevelsInteractable(true);
}

}  // namespace qor
