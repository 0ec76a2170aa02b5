#pragma once
// Ties a played chapter to the class competition: the run record starts when gameplay starts,
// a chapter left early keeps its run without the completion bonus, and a finished run is kept
// in the queue (validated first) before it is offered for sending. Also the story tables of
// the competition (wire ids, labels, chapter counts) and the texts of the run's summary.
//
// The dialogue at a chapter's end (the invitation to the boost quiz, the summary card, the
// submit and the server's answer) runs on the quiz overlay and comes with it; until then a
// host that ends a chapter calls Keep and QorUpload itself.
#include <array>
#include <optional>
#include <string>

#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionPackage.h"

namespace qor {

class QorSessionFlow {
 public:
  static constexpr std::array<const char*, 2> StoryIds{"qor-1807", "qor-1943"};
  static constexpr std::array<const char*, 2> StoryLabels{"1807", "1943"};
  static constexpr std::array<int, 2> StoryChapterCounts{3, 2};
  // The number of questions the invitation to the boost quiz names.
  static constexpr int QuestionCount = 10;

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
