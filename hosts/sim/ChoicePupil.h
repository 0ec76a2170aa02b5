#pragma once
// The virtual pupil at a story choice: when the choice prompt shows, it opens the answer cards
// as the prompt's button does, and with a letter given (--choose) it presses that card a few
// seconds later; without one, or when the question has no such card, it lets the countdown
// run out. Each choice is kept for the summary: the question, the answer and how it came, and
// the branch it led to.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "system/ContentCreation/StoryChoiceAnswer.h"
#include "system/EventSystem/StoryEvents.h"

namespace qor::sim {

struct ChoiceOptions {
  std::optional<StoryChoiceIndicator> answer;  // none: let the countdown run out
  double afterSeconds = 4;                     // from opening the cards to the press
};

// "A" to "D" (upper or lower case); none for anything else.
std::optional<StoryChoiceIndicator> ParseChoiceLetter(const std::string& text);

class ChoicePupil : public platform::Component {
 public:
  struct Entry {
    double askedAt = 0;
    int cueID = 0;
    std::string question;
    std::vector<StoryChoiceAnswer> answers;
    bool answered = false;
    StoryChoiceIndicator answer = StoryChoiceIndicator::A;
    bool timedOut = false;
    double answeredAt = 0;
    std::string branch;  // the part the answer selected; empty when none followed
  };

  ChoiceOptions options;

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> Summary() const;

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool HasCard(StoryChoiceIndicator letter) const;

  std::vector<Entry> entries_;
  bool openPending_ = false;
  bool pressPending_ = false;
  double openedAt_ = 0;
};

}  // namespace qor::sim
