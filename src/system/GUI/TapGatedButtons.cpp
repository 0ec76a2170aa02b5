/*
 * Pairs a button's click with the touch recogniser's verdict and runs the button's action once
 * both amount to a tap. Awake subscribes to clicks, raw pointer events and classified touches,
 * which meet in the two flags interactable and clickWaiting_. Whichever of click and tap comes
 * second leads to IsPressed, which checks the flag and calls OnPress. The derived buttons supply
 * OnPress and choose their action by the current GUI state.
 */
#include "system/GUI/TapGatedButtons.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/AudioClipTypes.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/PromptSystem.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/TrackingSystem/MotionCheck.h"

namespace qor {

// --- the gate ------------------------------------------------------------------------------

void TapGatedButton::Awake() {
  button = gameObject().GetComponent<platform::Button>();
  if (button)
    subscriptions().Add(button->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) {
      // A click in the frame in which a prompt was answered is dropped outright: it neither
      // presses nor waits for a tap.
      if (PromptSystem::Exists() && PromptSystem::Instance().AnsweredThisFrame()) return;
      if (interactable) {
        IsPressed();
      } else {
        clickWaiting_ = true;
      }
    }));
  // A new touch has to earn its own tap: the flag an earlier tap left does not let it press.
  subscriptions().Add(platform::CurrentInput().pointer.Subscribe([this](const void*, const platform::PointerEventArgs& e) {
    if (e.phase == platform::PointerPhase::Down) interactable = false;
  }));
  subscriptions().Add(UserInputController::TouchEventCallback().Subscribe(
      [this](const void*, const TouchEventArgs& e) { OnTouch(e); }));
  interactable = false;
}

void TapGatedButton::OnTouch(const TouchEventArgs& e) {
  // The next touch event of whatever type uses up the waiting click, so a swipe discards it
  // instead of leaving it for a later tap.
  const bool waiting = clickWaiting_;
  clickWaiting_ = false;
  if (e.Type != TouchType::Tap) return;
  // Nothing here ties the tap to this button: a tap elsewhere raises the flag too, and it still
  // takes a click to press.
  interactable = true;
  if (waiting) IsPressed();
}

void TapGatedButton::IsPressed() {
  if (!interactable) return;
  // Cleared before the action runs. Buttons that return false from ClearsAfterPress stay armed
  // until the next pointer Down.
  if (ClearsAfterPress()) interactable = false;
  OnPress();
}

void TapGatedButton::FireOwnTrigger(const char* trigger) {
  if (auto* a = gameObject().GetComponent<platform::Animator>()) a->SetTrigger(trigger);
}

void TapGatedButton::PlayPauseSound() {
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::PlayPause), false, AudioFade::None,
                         true);
}

// --- the buttons ---------------------------------------------------------------------------

void PlayPauseButton::StartChapter() {
  PlayPauseSound();
  GUIManager::SetChapterIsPlaying(true);
  GUIManager::UpdatePlayButtonAnimators();
  GUIManager::TransitionChapterSelectToPlaymode();
  EventSystem::StartGameplay();
}

void PlayPauseButton::OnPress() {
  if (GUIManager::CurrentGUIState() == GUIState::ChapterSelect) {
    // Three outcomes in chapter select: a finished chapter shows the reset prompt, the first press
    // on an unfinished one shows the tutorial prompt and sets openedBefore, and later presses go
    // through MotionCheck to StartChapter.
    if (SaveGameManager::CheckIfChapterIsFinished(GUIManager::GetStoryIDInFocus(), GUIManager::GetChapterIDInFocus())) {
      PromptSystem::DisplayPrompt(PromptIdentifier::RESET_BEFORE_PLAYING);
    } else if (openedBefore) {
      MotionCheck::BeforeChapterStart(StartChapter, 0);
    } else {
      PromptSystem::DisplayPrompt(PromptIdentifier::PLAYMODE_TUTORIAL);
      openedBefore = true;
    }
    return;
  }
  PlayPauseSound();
  if (GUIManager::ChapterIsPlaying()) {
    EventSystem::PauseGameplay(true);
  } else {
    AudioSystem::RewindSeconds(5);
    EventSystem::ResumeGameplay(true);
  }
  // Flipped only after the branch above has read it: true led to a pause and becomes false, false
  // led to rewind and resume and becomes true.
  GUIManager::SetChapterIsPlaying(!GUIManager::ChapterIsPlaying());
  GUIManager::UpdatePlayButtonAnimators();
}

void Rewind_Button::OnPress() {
  if (GUIManager::CurrentGUIState() != GUIState::Playmode) return;
  world().log().Info("Rewind Button Pressed");
  AudioSystem::RewindSeconds(5);
  FireOwnTrigger("buttonPress");
}

void BackMenu_Button::OnPress() {
  switch (GUIManager::CurrentGUIState()) {
    case GUIState::MainMenu:
      GUIManager::TransitionToOptionsMenu();
      break;
    case GUIState::ChapterSelect:
      GUIManager::TransitionChapterSelectToMainMenu();
      world().log().Info("Back from Chapter Select");
      AudioSystem::CleanUpAudioSources();
      break;
    case GUIState::Playmode:
      // Set to false rather than flipped, so going back from an already paused chapter keeps it
      // paused.
      GUIManager::SetChapterIsPlaying(false);
      GUIManager::UpdatePlayButtonAnimators();  // the play icon follows the flag
      EventSystem::PauseGameplay(true);
      PromptSystem::DisplayPrompt(PromptIdentifier::BACK_FROM_PLAY);
      world().log().Info("Back from Playmode");
      break;
    case GUIState::Options:
      GUIManager::TransitionFromOptionsMenu();
      break;
    case GUIState::Timeline:
      GUIManager::TransitionFromTimelineToChapterSelect();
      AudioSystem::CleanUpAudioSources();
      break;
    default:
      break;
  }
}

// Replaces the base check and never clears the flag. The first log line without the second means
// the press came while the flag was clear.
void ChapterReset_Button::IsPressed() {
  world().log().Info("ispressed");
  if (!interactable) return;
  world().log().Info("interactable");
  OnPress();
}

void ChapterReset_Button::OnPress() {
  if (GUIManager::CurrentGUIState() != GUIState::ChapterSelect) return;
  FireOwnTrigger("buttonPressed");
  PromptSystem::DisplayPrompt(PromptIdentifier::CHAPTER_RESET);
}

void Timeline_Button::OnPress() {
  if (GUIManager::CurrentGUIState() != GUIState::ChapterSelect) return;
  world().log().Info("IM PRESSED TIMELINE");
  FireOwnTrigger("buttonPressed");
  GUIManager::TransitionFromChapterSelectToTimeline();
}

}  // namespace qor
