#pragma once
// The one prompt service of the app: every modal dialog goes through it. Fixed prompts
// (tutorials, leaving or resetting a chapter, the chapter's end, declined motion data) take
// their Danish texts from the prompt holder asset and run a fixed handler when answered;
// runtime prompts (Ask, Warn) take their texts from the caller and report the answer to the
// caller's callback, exactly once.
//
// One prompt is shown at a time. A fixed prompt asked for while another prompt is open
// waits in a queue and is shown when the open one is answered; Ask and Warn refuse (false,
// the callback never runs) while any prompt is open. An identifier without an entry in the
// holder is shown as an untitled warning that keeps its identifier and handler; a holder
// that could not be loaded counts as empty.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/scene/Component.h"
#include "system/GUI/PromptData.h"
#include "system/GUI/PromptViews.h"

namespace qor {

class PromptController : public platform::Component {
 public:
  using Callback = std::function<void(bool confirmed)>;

  PromptChoiceObj* choiceGUI = nullptr;
  PromptWarningObj* warningGUI = nullptr;
  PromptHolder holder;
  std::string holderPath = "Prompts/Holder/PromptHolder";
  Callback runtimeCallback;
  bool RuntimePromptOpen = false;
  // Leaves the app (the declined-motion prompt); a platform operation the host provides.
  std::function<void()> quitApplication;

  void Setup();
  void DisplayPrompt(PromptIdentifier identifier);
  PromptData GetPromptFromHolder(PromptIdentifier identifier) const;
  bool DisplayRuntimePrompt(PromptType type, PromptIdentifier id, const std::string& title,
                            const std::string& description, Callback onDone);
  void PromptFeedback(const PromptData& data, bool confirmed);

  // A fixed or runtime prompt is on screen.
  bool AnyPromptOpen() const { return RuntimePromptOpen || shownFixed_.has_value(); }
  const std::deque<PromptIdentifier>& Queued() const { return queued_; }
  // A prompt was answered in the current frame: the other touches of that frame were aimed
  // at the dialog, not at the screen it uncovered.
  bool AnsweredThisFrame() const;

  // The end of a finished chapter: back to chapter select with the chapter marked finished.
  static void CloseChapter();
  // The chapter start of a confirmed tutorial or reset: the play sound, playmode, gameplay.
  static void StartChapter();
  // Forgets the focused chapter's position, answers and finished mark.
  static void ChapterReset(bool confirmed);

 protected:
  void OnDestroy() override;

 private:
  PromptView* ViewFor(PromptType type);
  void Show(const PromptData& data);
  void RunFixedHandler(PromptIdentifier id, bool confirmed);
  void ShowNextQueued();

  std::deque<PromptIdentifier> queued_;
  std::optional<PromptIdentifier> shownFixed_;
  std::int64_t answeredFrame_ = -1;
};

class PromptSystem {
 public:
  using AskDone = std::function<void(bool confirmed)>;
  using WarnDone = std::function<void()>;

  // Once: the root object "PromptSystem" with the child "PromptController", then Setup.
  static void Instantiate();
  // The controller; instantiates on first use.
  static PromptController& Instance();
  static bool Exists();

  // Shows a fixed prompt; does nothing without an instance.
  static void DisplayPrompt(PromptIdentifier identifier);
  static void PromptFeedback(const PromptData& data, bool confirmed);
  // False when it was not shown (another prompt open, no view); onDone then never runs.
  static bool Ask(const std::string& title, const std::string& description, AskDone onDone);
  static bool Warn(const std::string& title, const std::string& description, WarnDone onDone = {});
  // False while no instance exists.
  static bool RuntimePromptOpen();
};

}  // namespace qor
