/*
 * Fills an answer card made from the template and turns a tap on its face into an answer. Setup
 * adds a tap-gated component to the face that points back to the card; its counted press calls
 * IsPressed, which passes the answer to the running quiz or the open story choice.
 */
#include "system/GUI/ChoiceCard.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/AudioClipTypes.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/TapGatedButtons.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

namespace qor {

namespace {

// The tap gate on the card's face; a counted press goes to the card.
class ChoiceCardFace : public TapGatedButton {
 public:
  ChoiceCard* card = nullptr;

 protected:
  void OnPress() override {
    if (card) card->IsPressed();
  }
};

}  // namespace

void ChoiceCard::Setup(StoryChoiceIndicator which, const std::string& answer) {
  indicator = which;
  auto& root = gameObject();
  if (auto* o = platform::FindByName(root, "AnswerCard_Letter"))
    if (auto* t = o->GetComponent<platform::Text>()) t->text = StoryChoiceIndicatorName(which);
  if (auto* o = platform::FindByName(root, "AnswerCard_Text"))
    if (auto* t = o->GetComponent<platform::Text>()) t->text = answer;
  // The position follows from the indicator's number: 2 gives 250 * 2 = 500.
  if (auto* rt = root.GetComponent<platform::RectTransform>())
    rt->anchoredPosition.y = kSpacing * static_cast<float>(static_cast<int>(which));
  animatedObjs.assign(1, &root);
  // The test of `button` keeps a second Setup from adding another face component, which would
  // report each press twice.
  if (auto* face = platform::FindByName(root, kFaceName); face && !button) {
    button = face->GetComponent<platform::Button>();
    if (button) {
      button->interactable = true;
      if (auto* image = face->GetComponent<platform::Image>()) image->raycastTarget = true;
      face->AddComponent<ChoiceCardFace>().card = this;
    }
  }
}

void ChoiceCard::IsPressed() {
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::Click), false, AudioFade::None,
                         true);
  if (QuizRuntime::IsActive()) {
    isPressed = true;
    QuizRuntime::SubmitAnswer(indicator);
    return;
  }
  if (!StoryChoiceRuntime::Running()) return;
  // The flag has to be set before the transition, which looks for the pressed card to animate it
  // differently from the others.
  isPressed = true;
  EventSystem::EndStoryChoiceEvent(indicator);
  GUIManager::TransitionStorychoiceToPlaymode();
}

}  // namespace qor
