/*
 * Answers dialogs without a screen: Update polls the two prompt views, waits out the reading time,
 * logs the dialog and confirms it. One dialog is read at a time; the wait runs on real time, while
 * the log entry carries game time.
 */
#include "PromptPupil.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "system/GUI/PromptData.h"
#include "system/GUI/PromptViews.h"

namespace qor::sim {

using namespace platform;

PromptPupil& PromptPupil::Install(World& world) {
  auto& root = world.scene().CreateObject("PromptPupil");
  auto& pupil = root.AddComponent<PromptPupil>();
  pupil.choice_ = &root.CreateChild("PromptChoice").AddComponent<PromptChoiceObj>();
  pupil.warning_ = &root.CreateChild("PromptWarning").AddComponent<PromptWarningObj>();
  return pupil;
}

bool PromptPupil::Open() const {
  return (choice_ && choice_->Showing()) || (warning_ && warning_->Showing());
}

void PromptPupil::Update() {
  const double now = world().clock().realtimeSinceStartup;
  if (reading_ && !reading_->Showing()) reading_ = nullptr;  // answered elsewhere
  if (!reading_) {
    // The choice view is looked at first, so it is read before a warning when both are showing.
    for (PromptView* view : {static_cast<PromptView*>(choice_), static_cast<PromptView*>(warning_)}) {
      if (!view || !view->Showing()) continue;
      reading_ = view;
      answerAt_ = now + ReadSeconds;
      break;
    }
    return;
  }
  if (now < answerAt_) return;
  // Cleared before confirming, so a dialog that follows in the same view gets a full reading time.
  PromptView* view = std::exchange(reading_, nullptr);
  const PromptData& data = view->currentData;
  std::string text = data.title;
  if (!data.description.empty()) text += (text.empty() ? "" : "\n") + data.description;
  log->push_back({world().clock().time, std::string(PromptIdentifierName(data.id)), text,
                  data.type == PromptType::Choice ? "confirm" : "OK"});
  view->Confirmed();
}

}  // namespace qor::sim
