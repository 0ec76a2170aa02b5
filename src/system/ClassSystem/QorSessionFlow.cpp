/*
 * Takes a run from the start of play to the cards at the chapter's end, the queue and the upload.
 * For a joined pupil the cards are an invitation, the quiz, and a summary with a send button;
 * otherwise the run is queued at once and a card tells about the class code. Each card's callback
 * starts the following step, often through Next, which delays it on QorRunner. The steps share the
 * card colour, story label and closing callback, which OnChapterFinished sets before the first
 * card. A chapter left early shows no cards and goes straight to the queue and a flush.
 */
#include "system/ClassSystem/QorSessionFlow.h"

#include <cmath>
#include <cstdio>

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/Routine.h"
#include "platform/core/World.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionFlowEvents.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/GUI/GUIManager.h"
#include "system/QuizSystem/QorQuizSync.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using platform::World;

namespace {

// Only the length of StoryIds is tested, so StoryLabels and StoryChapterCounts must have an entry
// for each index that StoryIds has.
bool InTable(int index) { return index >= 0 && index < static_cast<int>(QorSessionFlow::StoryIds.size()); }

int StoryInFocus() {
  auto* gui = GUIManager::Instance();
  return gui ? gui->storyInFocusID : 0;
}

// Counts from 0, while a run's chapter counts from 1; callers add 1.
int ChapterInFocus() {
  auto* gui = GUIManager::Instance();
  return gui ? gui->chapterInFocusID : 0;
}

struct FlowState {
  platform::Color cardColor{1, 1, 1, 1};
  std::string storyLabel;
  QorSessionFlow::Step closeChapter;
};

FlowState& flow() { return World::Current().Static<FlowState>(); }

// A card the quiz runtime would not show (no overlay, another quiz running) must not strand
// the dialogue: its path goes on as if the first answer, or no, was given.
bool CardRefused(const std::string& text) {
  // Must be asked straight after StartQuiz, since an active quiz is the sign that the card was
  // taken.
  if (QuizRuntime::IsActive()) return false;
  // Withdraws the chain request that was made for the card that never appeared.
  QuizRuntime::SetChainNext(false);
  World::Current().log().Warning("[QOR] A card of the chapter's end could not be shown: " + text);
  return true;
}

// The step is taken by value so that the coroutine owns it during the wait; a reference to the
// caller's temporary would dangle by the time it is run.
platform::Routine After(double seconds, QorSessionFlow::Step step) {
  co_await platform::WaitSecondsRealtime(seconds);
  if (step) step();
}

}  // namespace

// The flow tells its listeners what became of a run: kept in the queue or not, and the class
// server's answer to the send that followed.
struct SessionFlowRaise {
  static void Kept(const std::optional<SessionPackage>& package, bool completed,
                   const std::optional<std::string>& notKept) {
    // An empty notKept tells listeners that the run is in the queue; otherwise it holds the
    // message for the pupil.
    SessionFlowEvents::S().runKept.Raise(nullptr, RunKeptEventArgs{package, completed, notKept});
  }
  static void Sent(bool ok, const std::string& message) {
    SessionFlowEvents::S().runSent.Raise(nullptr, RunSentEventArgs{ok, message});
  }
};

std::string QorSessionFlow::StoryId(int index) {
  if (InTable(index)) return StoryIds[static_cast<std::size_t>(index)];
  World::Current().log().Warning("[QOR] No story_id for index " + std::to_string(index) +
                                 ". The names are listed in QOR_API_Kontrakt.md §3.8 -- add it there first.");
  return {};
}

std::string QorSessionFlow::StoryLabel(int index) {
  return InTable(index) ? StoryLabels[static_cast<std::size_t>(index)] : std::string();
}

int QorSessionFlow::ChapterCount(int index) {
  return InTable(index) ? StoryChapterCounts[static_cast<std::size_t>(index)] : 1;
}

void QorSessionFlow::OnGameplayStarted() {
  // A run that is already recording goes on, because Begin would throw away its distance,
  // challenges and session id.
  if (QorRun::IsActive()) return;
  const int index = StoryInFocus();
  QorRun::Begin(StoryId(index), ChapterInFocus() + 1, SaveGameManager::GetSavedDifficulty());
  QorUpload::StartProgressClock();
  QorQuizSync::RefreshIfStale(StoryId(index));
  QorUpload::Flush();
}

void QorSessionFlow::OnPlayAbandoned() {
  // Once a run has been ended this does nothing. While a joined pupil's quiz cards are open the
  // run is still active, so leaving then ends it without the bonus.
  if (QorRun::IsActive()) KeepLeftRun(QorRun::End(false));
}

// Gives back the reason when the run was not kept, and in that case onSent is never called. An
// empty result means it was queued and onSent is handed on to the flush.
std::optional<std::string> QorSessionFlow::KeepLeftRun(const std::optional<SessionPackage>& package,
                                                       QorUpload::Done onSent) {
  auto& log = World::Current().log();
  auto message = Keep(package);
  SessionFlowRaise::Kept(package, false, message);
  if (message) {
    log.Info("[QOR] Chapter left early. The run was not kept: " + *message);
    return message;
  }
  log.Info("[QOR] Chapter left early. The run is queued without the completion bonus.");
  // The answer is told to whoever listens; a flush running now is waited for, so the left
  // run goes out behind it instead of waiting for the next offer.
  QorUpload::Flush([onSent = std::move(onSent)](bool ok, const std::string& answer) {
    SessionFlowRaise::Sent(ok, answer);
    if (onSent) onSent(ok, answer);
  });
  return std::nullopt;
}

std::optional<std::string> QorSessionFlow::Keep(const std::optional<SessionPackage>& package) {
  if (!package) return "Løbet kunne ikke gemmes.";
  // The check comes before the queue so that an implausible package is never stored. Returning a
  // message means failure, and an empty result means success.
  if (auto message = QorRun::Validate(package)) return message;
  if (!SessionQueue::Enqueue(package)) return "Resultatet kunne ikke gemmes på telefonen.";
  return std::nullopt;
}

std::string QorSessionFlow::DifficultyLabel(const std::string& wire) {
  if (wire == "easy") return "Nem";
  if (wire == "medium") return "Mellem";
  if (wire == "hard") return "Svær";
  return "–";
}

std::string QorSessionFlow::Number(double value, int decimals) {
  // Otherwise the pupil would see text such as "nan" or "inf" on the card.
  if (!std::isfinite(value)) value = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals, value);
  std::string out(text);
  // Danish writes a decimal comma: 1.2345 with one decimal becomes "1,2".
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string QorSessionFlow::Summary(const SessionPackage& package) {
  int won = 0;
  for (const auto& c : package.challenges) won += c.passed ? 1 : 0;
  // The unit is chosen before rounding, so 999.6 m reads "1000 m" while 1000 m reads "1,0 km".
  const double metres = package.activity.distance_m;
  // Whole metres round half to even, as the package's own numbers do.
  const std::string distance =
      metres >= 1000 ? Number(metres / 1000, 1) + " km" : Number(std::nearbyint(metres), 0) + " m";
  return distance + " · " + std::to_string(won) + (won == 1 ? " udfordring vundet" : " udfordringer vundet") +
         "\nSværhedsgrad: " + DifficultyLabel(package.session.difficulty) + "\n" +
         std::to_string(package.quiz.correct) + " af " + std::to_string(package.quiz.total) + " rigtige · faktor " +
         Number(package.score.quiz_factor, 1);
}

}  // namespace qor

namespace qor {

// False means that no card was shown and onFinished was dropped, so the caller must go on by
// itself. True means that onFinished is kept and called through Done when the cards are over.
bool QorSessionFlow::OnChapterFinished(Step onFinished) {
  auto& log = World::Current().log();
  if (!QorRun::IsActive()) {
    log.Info("[QOR] Chapter finished, but no run was recorded. Nothing to upload.");
    return false;
  }
  const int index = StoryInFocus();
  auto& f = flow();
  f.cardColor = GUIManager::Instance() ? GUIManager::GetStoryColor(index) : platform::Color{1, 1, 1, 1};
  f.storyLabel = StoryLabel(index);
  f.closeChapter = std::move(onFinished);
  // The run is left recording on this path, because SetQuiz ignores a run that has ended. Finish
  // ends it after the quiz.
  if (ClassSession::IsJoined()) {
    Tell("Forbedr dine point ved at svare på " + std::to_string(QuestionCount) + " spørgsmål om historien.", "Start",
         StartBoostQuiz, true);
    return true;
  }
  // No boost quiz follows here, so the run is ended and queued before the pupil is told that it is
  // saved.
  const auto package = QorRun::End(true);
  const auto notKept = Keep(package);
  SessionFlowRaise::Kept(package, true, notKept);
  if (notKept) {
    Tell(*notKept, Done);
    return true;
  }
  Ask("Dit løb er gemt.\nMed en klassekode tæller det med i klassens konkurrence.", "Hvor finder jeg den?", "Ikke nu",
      [](bool yes) {
        if (yes) Tell("Feltet står under Indstillinger → Min klasse.\nDin lærer har koden.", Done);
        else Done();
      });
  return true;
}

std::vector<QuizQuestion> QorSessionFlow::Questions() {
  const int index = StoryInFocus();
  int chapter = QorRun::Chapter();
  // The run's own chapter comes first, since the focus can change after play began; 0 means that
  // the run does not know it.
  if (chapter == 0) chapter = ChapterInFocus() + 1;
  return QuizCatalog::ForStory(StoryId(index), index, chapter);
}

void QorSessionFlow::StartBoostQuiz() {
  auto questions = Questions();
  if (questions.empty()) {
    World::Current().log().Warning("[QOR] No questions available -- skipping the quiz.");
    // The run still gets a quiz result. No correct answers give a factor of 1.0, so the base
    // points stand unchanged.
    QorRun::SetQuiz(0, QuestionCount);
    Finish();
    return;
  }
  const auto& f = flow();
  QuizRuntime::SetChainNext(true);
  // Counted before the move below, after which the vector's contents can no longer be relied on.
  const int total = static_cast<int>(questions.size());
  // The result is stored before Finish is scheduled, because Finish ends the run and builds the
  // score from it.
  QuizRuntime::StartQuiz(std::move(questions), f.cardColor, f.storyLabel, [](int correct, int count) {
    QorRun::SetQuiz(correct, count);
    Next(Finish);
  });
  // Without a running quiz the callback above cannot be counted on, so the flow is carried on from
  // here with no correct answers.
  if (!QuizRuntime::IsActive()) {
    World::Current().log().Warning("[QOR] The boost quiz could not be shown -- going on without it.");
    QorRun::SetQuiz(0, total);
    Finish();
  }
}

void QorSessionFlow::Finish() {
  auto& log = World::Current().log();
  const auto package = QorRun::End(true);
  // Happens when the run was ended in the meantime, for example by OnPlayAbandoned while the cards
  // were open.
  if (!package) {
    log.Warning("[QOR] Could not build the package.");
    // Keep answers a missing package with a message, so listeners hear of the failure, and Done
    // still closes the chapter.
    SessionFlowRaise::Kept(package, true, Keep(package));
    Done();
    return;
  }
  log.Info("[QOR] Package:\n" + nlohmann::json::parse(SessionPackageJson::Write(*package)).dump(2));
  // Queued before the card with the send button appears, so the result does not depend on the
  // pupil pressing it.
  const auto notKept = Keep(package);
  SessionFlowRaise::Kept(package, true, notKept);
  if (const auto& message = notKept) {
    Tell(Summary(*package) + "\n\n" + *message, Done);
    return;
  }
  // The button is pressed after this method has returned, so the callbacks hold their own copy of
  // the package.
  const SessionPackage kept = *package;
  Tell(Summary(kept), "Indsend til klassekonkurrencen", [kept] { Next([kept] { Submit(kept); }); }, true);
}

void QorSessionFlow::Submit(const SessionPackage& package) {
  QorUpload::Upload(package, [](bool ok, const std::string& message) {
    World::Current().log().Info("[QOR] " + message);
    SessionFlowRaise::Sent(ok, message);
    // Success and failure end alike: the pupil reads the message and the chapter closes.
    Tell(message, Done);
  });
}

void QorSessionFlow::Done() {
  // Takes the callback out of the shared state, so a second call to Done finds nothing and cannot
  // close the chapter twice.
  Step close = std::exchange(flow().closeChapter, nullptr);
  GUIManager::ReleaseQuizOverlay();
  // The overlay is released first, and the chapter closes only after the pause in Next.
  if (close) Next(std::move(close));
}

void QorSessionFlow::Next(Step step) {
  QorRunner::Run(After(NextDelayS, std::move(step)));
}

void QorSessionFlow::Tell(const std::string& message, Step onAcknowledged) {
  Tell(message, "OK", std::move(onAcknowledged), false);
}

void QorSessionFlow::Tell(const std::string& message, const std::string& buttonText, Step onAcknowledged,
                          bool chainNext) {
  // Set before StartQuiz on each card, so that a value left from the card before does not apply to
  // this one.
  QuizRuntime::SetChainNext(chainNext);
  // A message is shown as a quiz with a single answer, the button, so the callback ignores the
  // score.
  QuizRuntime::StartQuiz({QuizQuestion(message, StoryChoiceIndicator::A, {buttonText})}, flow().cardColor, "",
                         [onAcknowledged](int, int) {
                           if (onAcknowledged) onAcknowledged();
                         },
                         false);
  // A refused card goes on at once, with no pause, as if the button had been pressed.
  if (CardRefused(message) && onAcknowledged) onAcknowledged();
}

void QorSessionFlow::Ask(const std::string& question, const std::string& yesText, const std::string& noText,
                         std::function<void(bool yes)> onAnswer) {
  QuizRuntime::SetChainNext(true);
  QuizRuntime::StartQuiz({QuizQuestion(question, StoryChoiceIndicator::A, {yesText, noText})}, flow().cardColor, "",
                         [onAnswer](int correct, int) {
                           // The yes text stands first and A is marked as the right answer, so one
                           // correct answer means yes and none means no.
                           const bool yes = correct == 1;
                           Next([onAnswer, yes] {
                             if (onAnswer) onAnswer(yes);
                           });
                         },
                         false);
  // No is the answer that asks nothing more of the pupil; in OnChapterFinished it leads straight
  // to Done.
  if (CardRefused(question) && onAnswer) onAnswer(false);
}

}  // namespace qor
