#include "system/ClassSystem/QorSessionFlow.h"

#include <cmath>
#include <cstdio>

#include "platform/core/World.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/GUI/GUIManager.h"
#include "system/QuizSystem/QorQuizSync.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using platform::World;

namespace {

bool InTable(int index) { return index >= 0 && index < static_cast<int>(QorSessionFlow::StoryIds.size()); }

int StoryInFocus() {
  auto* gui = GUIManager::Instance();
  return gui ? gui->storyInFocusID : 0;
}

int ChapterInFocus() {
  auto* gui = GUIManager::Instance();
  return gui ? gui->chapterInFocusID : 0;
}

}  // namespace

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
  if (QorRun::IsActive()) return;
  const int index = StoryInFocus();
  QorRun::Begin(StoryId(index), ChapterInFocus() + 1, SaveGameManager::GetSavedDifficulty());
  QorUpload::StartProgressClock();
  QorQuizSync::RefreshIfStale(StoryId(index));
  QorUpload::Flush();
}

void QorSessionFlow::OnPlayAbandoned() {
  if (QorRun::IsActive()) KeepLeftRun(QorRun::End(false));
}

std::optional<std::string> QorSessionFlow::KeepLeftRun(const std::optional<SessionPackage>& package,
                                                       QorUpload::Done onSent) {
  auto& log = World::Current().log();
  auto message = Keep(package);
  if (message) {
    log.Info("[QOR] Chapter left early. The run was not kept: " + *message);
    return message;
  }
  log.Info("[QOR] Chapter left early. The run is queued without the completion bonus.");
  QorUpload::Flush(std::move(onSent));
  return std::nullopt;
}

std::optional<std::string> QorSessionFlow::Keep(const std::optional<SessionPackage>& package) {
  if (!package) return "Løbet kunne ikke gemmes.";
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
  if (!std::isfinite(value)) value = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals, value);
  std::string out(text);
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string QorSessionFlow::Summary(const SessionPackage& package) {
  int won = 0;
  for (const auto& c : package.challenges) won += c.passed ? 1 : 0;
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
