#pragma once
// Ties a played chapter to the class competition: the run record starts when gameplay starts,
// a chapter left early keeps its run without the completion bonus, and a finished run is kept
// in the queue (validated first) before it is offered for sending. Also the story tables of
// the competition (wire ids, labels, chapter counts) and the texts of the run's summary.
//
// At a chapter's end it leads the pupil through a short dialogue of cards on the quiz
// overlay, each a one-question quiz without feedback: for a pupil in a class the invitation
// to the boost quiz, the quiz, the summary with its submit button and the server's answer;
// for a pupil without a class the kept run and how to join. The steps between cards wait
// 0.45 s of real time on a runner that outlives screens; the last card closes the chapter.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionPackage.h"
#include "system/QuizSystem/QuizQuestion.h"

namespace qor {

class QorSessionFlow {
 public:
  static constexpr std::array<const char*, 2> StoryIds{"qor-1807", "qor-1943"};
  static constexpr std::array<const char*, 2> StoryLabels{"1807", "1943"};
  static constexpr std::array<int, 2> StoryChapterCounts{3, 2};
  // The number of questions the invitation to the boost quiz names.
  static constexpr int QuestionCount = 10;
  // The pause between two cards of the dialogue, in real seconds.
  static constexpr double NextDelayS = 0.45;

  using Step = std::function<void()>;

  // The wire story id of the story at this catalogue index; empty, with a warning, outside
  // the table.
  static std::string StoryId(int index);
  // The story's label; empty outside the table.
  static std::string StoryLabel(int index);
  // The story's number of chapters; 1 outside the table.
  static int ChapterCount(int index);

  // Gameplay started: opens the run record for the story and chapter in focus unless a run is
  // recording already (a resumed chapter goes on with its run), starts the progress clock and
  // sends what waits.
  static void OnGameplayStarted();
  // The pupil left the chapter before its end: the run is kept without the completion bonus
  // and what waits is sent.
  static void OnPlayAbandoned();
  // The same for a run already ended: keeps its package and sends what waits, telling onSent
  // (when given) how the sending went. The Danish message when the package was not kept.
  static std::optional<std::string> KeepLeftRun(const std::optional<SessionPackage>& package,
                                                QorUpload::Done onSent = {});

  // The pupil confirmed the chapter's end: runs the dialogue and calls onFinished once at its
  // end (true), or does nothing when no run was recorded (false: the caller closes at once).
  static bool OnChapterFinished(Step onFinished);
  // The invitation's button: the boost quiz of the story and chapter, then Finish.
  static void StartBoostQuiz();
  // Ends the run and shows the summary (with the submit button when the run was kept).
  static void Finish();
  // Uploads the package and shows the server's answer.
  static void Submit(const SessionPackage& package);
  // Releases the overlay and closes the chapter (after the pause).
  static void Done();
  // The boost quiz's questions for the story in focus and the run's chapter.
  static std::vector<QuizQuestion> Questions();
  // Runs step after NextDelayS of real time on the hidden runner.
  static void Next(Step step);
  // A yes/no card (yes first); onAnswer(yes) follows after the pause.
  static void Ask(const std::string& question, const std::string& yesText, const std::string& noText,
                  std::function<void(bool yes)> onAnswer);
  // A message card with "OK", the last of its path.
  static void Tell(const std::string& message, Step onAcknowledged);
  // A message card with one button; chainNext holds the overlay for the next card.
  static void Tell(const std::string& message, const std::string& buttonText, Step onAcknowledged, bool chainNext);

  // Validates and queues a package; the Danish message when it was not kept, none when it
  // is in the queue.
  static std::optional<std::string> Keep(const std::optional<SessionPackage>& package);
  // The summary card's text: distance, challenges won, difficulty, quiz and factor.
  static std::string Summary(const SessionPackage& package);
  // "Nem", "Mellem", "Svær" for the wire names, "–" for anything else.
  static std::string DifficultyLabel(const std::string& wire);
  // The value with `decimals` decimals and a decimal comma (1.7 -> "1,7").
  static std::string Number(double value, int decimals);
};

}  // namespace qor
