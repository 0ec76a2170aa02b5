/*
 * Plays the pupil's side of a story choice and records how it went. Event handlers subscribed in
 * Awake add an entry per question and complete the newest one with the answer and the branch,
 * while Update does the acting: it opens the cards, then presses one if a press is pending. Two
 * flags carry the state from the handlers to Update, and Summary turns the entries into text.
 */
#include "ChoicePupil.h"

#include <cstdio>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

namespace qor::sim {

using platform::Format;

std::optional<StoryChoiceIndicator> ParseChoiceLetter(const std::string& text) {
  if (text.size() != 1) return std::nullopt;
  // Clearing bit 0x20 folds lower case onto upper: 'b' (0x62) becomes 'B' (0x42), which the
  // subtraction below turns into 1.
  const char c = static_cast<char>(text[0] & ~0x20);  // upper case
  if (c < 'A' || c > 'D') return std::nullopt;
  return static_cast<StoryChoiceIndicator>(c - 'A');
}

void ChoicePupil::Awake() {
  subscriptions().Add(StoryEvents::StoryChoiceAsked().Subscribe([this](const void*, const StoryChoiceAskedEventArgs& e) {
    Entry entry;
    entry.askedAt = world().clock().time;
    entry.cueID = e.cueID;
    entry.question = e.question;
    entry.answers = e.answers;
    entries_.push_back(std::move(entry));
    openPending_ = true;
  }));
  subscriptions().Add(
      StoryEvents::StoryChoiceAnswered().Subscribe([this](const void*, const StoryChoiceAnsweredEventArgs& e) {
        // An answer by any route, the countdown included, cancels a press still waiting, so Update
        // does not answer twice.
        pressPending_ = false;
        if (entries_.empty()) return;
        Entry& last = entries_.back();
        last.answered = true;
        last.answer = e.answer;
        last.timedOut = e.timedOut;
        last.answeredAt = world().clock().time;
      }));
  subscriptions().Add(StoryEvents::StepStarted().Subscribe([this](const void*, const StepStartedEventArgs& e) {
    // Only the first step chosen by the answer names the branch; later ones find it filled.
    if (e.choice == StepChoice::ByStoryChoiceAnswer && !entries_.empty() && entries_.back().branch.empty())
      entries_.back().branch = e.media.name;
  }));
}

namespace {

bool HasCardIn(const ChoicePupil::Entry& e, StoryChoiceIndicator letter) {
  for (const auto& a : e.answers)
    if (a.indicator == letter) return true;
  return false;
}

std::string Stamp(double time) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "  [%8.2f] ", time);
  return buf;
}

}  // namespace

bool ChoicePupil::HasCard(StoryChoiceIndicator letter) const {
  return !entries_.empty() && HasCardIn(entries_.back(), letter);
}

void ChoicePupil::Update() {
  const double now = world().clock().time;
  if (openPending_) {
    // The prompt's button: the cards open and the countdown starts.
    openPending_ = false;
    GUIManager::TransitionStoryChoicePromptToStoryChoice();
    EventSystem::UserPromptStoryChoice();
    openedAt_ = now;
    // Without a wanted letter, or without its card in the newest question, no press is planned and
    // the countdown decides.
    pressPending_ = options.answer && HasCard(*options.answer);
    return;
  }
  // The flag is set only when a letter was given, which is what allows the dereference below.
  if (pressPending_ && now - openedAt_ >= options.afterSeconds && StoryChoiceRuntime::Running()) {
    // The card's press.
    pressPending_ = false;
    EventSystem::EndStoryChoiceEvent(*options.answer);
    GUIManager::TransitionStorychoiceToPlaymode();
  }
}

std::vector<std::string> ChoicePupil::Summary() const {
  std::vector<std::string> lines;
  for (const Entry& e : entries_) {
    std::string cards;
    for (const auto& a : e.answers)
      cards += (cards.empty() ? "" : ", ") + std::string(StoryChoiceIndicatorName(a.indicator)) + ") " + a.answer;
    lines.push_back(Stamp(e.askedAt) + Format("P{0} \"{1}\" ({2})", e.cueID, e.question, cards));
    if (!e.answered) {
      lines.push_back("             not answered: the pupil left the chapter first");
      continue;
    }
    const std::string letter = StoryChoiceIndicatorName(e.answer);
    // Both times count from the question, not from the opening of the cards: asked at 100.0 and
    // answered at 104.1 gives 4.1 s.
    std::string how = e.timedOut ? Format("the time ran out after {0:F1} s: answer {1} taken", e.answeredAt - e.askedAt,
                                          letter)
                                 : Format("answered {0} after {1:F1} s", letter, e.answeredAt - e.askedAt);
    // Explains a time-out caused by the options: D wanted, cards A and B only, A taken.
    if (e.timedOut && options.answer && *options.answer != e.answer && !HasCardIn(e, *options.answer))
      how += Format(" (there is no card {0})", std::string(StoryChoiceIndicatorName(*options.answer)));
    lines.push_back("             " + how + (e.branch.empty() ? "" : " → branch " + e.branch));
  }
  return lines;
}

}  // namespace qor::sim
