#pragma once
// The virtual pupil at the app's dialogs. qor-sim has no screens, so it gives the prompt
// service two views without elements, found in the scene like the app's own; the pupil reads
// each dialog for a few seconds and confirms it: the tutorials, the chapter-finished prompt,
// leaving the chapter after pressing back, the offer to send waiting results and its notice.
// Every dialog and every card of the chapter's end (the quiz pupil adds those) goes into one
// list in the order the pupil saw them, for the summary.
#include <string>
#include <vector>

#include "platform/scene/Component.h"

namespace qor {
class PromptChoiceObj;
class PromptView;
class PromptWarningObj;
}  // namespace qor

namespace qor::sim {

// One dialog or card as the pupil saw and answered it.
struct DialogEntry {
  double time = 0;     // game seconds, as the log's stamps
  std::string kind;    // the prompt's identifier ("CHAPTER_FINISHED"), or "Card"
  std::string text;    // title and text as shown; lines apart with '\n'
  std::string answer;  // the button the pupil pressed
};

class PromptPupil : public platform::Component {
 public:
  static constexpr double ReadSeconds = 3;  // real seconds with a dialog before the tap

  // The object "PromptPupil" with the two views; before the start sequence, so its tutorial
  // finds them.
  static PromptPupil& Install(platform::World& world);

  // Where the dialogs go; the pupil's own list unless the host shares one.
  std::vector<DialogEntry>* log = &own_;
  // A dialog is on screen, waiting for the pupil.
  bool Open() const;

 protected:
  void Update() override;

 private:
  PromptChoiceObj* choice_ = nullptr;
  PromptWarningObj* warning_ = nullptr;
  PromptView* reading_ = nullptr;
  double answerAt_ = -1;
  std::vector<DialogEntry> own_;
};

}  // namespace qor::sim
