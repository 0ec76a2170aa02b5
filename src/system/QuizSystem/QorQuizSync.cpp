/*
 * Asks for a story's quiz set and hands the answer to the catalogue. RefreshIfStale decides
 * whether to ask and stamps the time, then starts Refresh, which sends the cached version and
 * passes a returned set to QuizCatalog::Store. Both share the per-world State, whose busy flag is
 * raised before the request and lowered once it has ended or thrown.
 */
#include "system/QuizSystem/QorQuizSync.h"

#include <optional>
#include <utility>

#include "platform/core/World.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/QuizSystem/QuizCatalog.h"

namespace qor {

using platform::World;

QorQuizSync::State& QorQuizSync::state() { return World::Current().Static<State>(); }

bool QorQuizSync::Busy() { return state().busy; }

void QorQuizSync::RefreshIfStale(std::string_view storyId) {
  auto& s = state();
  if (s.busy || storyId.empty() || !ClassSession::IsJoined()) return;
  const UtcClock::Time now = UtcClock::Now();
  if (auto it = s.lastChecked.find(storyId); it != s.lastChecked.end()) {
    const std::chrono::duration<double, std::ratio<3600>> since = now - it->second;
    if (since.count() < HoursBetweenChecks) return;
  }
  s.lastChecked.insert_or_assign(std::string(storyId), now);
  QorRunner::Run(Refresh(std::string(storyId)));
}

platform::Routine QorQuizSync::Refresh(std::string storyId) {
  state().busy = true;
  const int haveVersion = QuizCatalog::CachedVersion(storyId);
  // The callback holds its own share of this slot. The optional stays empty when the request
  // throws before answering, and that ends in the last branch below.
  auto result = std::make_shared<std::optional<QuizSetResult>>();
  try {
    platform::Routine request =
        ClassSession::Api().GetQuizSet(storyId, haveVersion, [result](const QuizSetResult& r) { *result = r; });
    co_await std::move(request);
  } catch (...) {
    World::Current().log().Failure("[QOR] Quiz: the quiz set request", std::current_exception());
  }
  state().busy = false;

  auto& log = World::Current().log();
  const std::optional<QuizSetResult>& r = *result;
  // notModified has to be tested first: such an answer is ok as well, and the next branch would
  // store its data.
  if (r && r->ok && r->notModified) {
    log.Info("[QOR] Quiz: version " + std::to_string(haveVersion) + " for " + storyId + " is current.");
  } else if (r && r->ok) {
    QuizCatalog::Store(storyId, r->data);
  } else {
    const std::string message = r ? r->message : std::string();
    log.Info("[QOR] Quiz: no new questions this time" + (message.empty() ? std::string() : " (" + message + ")") +
             ". The existing set is used.");
  }
}

}  // namespace qor
