#pragma once
// The class competition server's three requests, as seen by their callers: joining a class
// with a code, fetching the quiz set of a story, and posting a run's result package.
// HttpQorApi speaks to the server; StubQorApi imitates it without a network, for development.
// ClassSession::Api() holds the one in use.
//
// Each operation returns a routine that runs across frames on the main loop (start it with the
// caller's runner, or co_await it from a routine): it performs exactly one request and calls
// onDone exactly once with the outcome, on the main loop. Failures come back as result records,
// never as exceptions; nothing here retries (the queue does, driven by `retryable`). Nothing
// here keeps two requests from running at once: the callers guard against it.
#include <functional>
#include <optional>
#include <string>

#include "platform/core/Routine.h"
#include "system/ClassSystem/QorApiRecords.h"
#include "system/ClassSystem/SessionPackage.h"

namespace qor {

using JoinDone = std::function<void(const JoinResult&)>;
using QuizSetDone = std::function<void(const QuizSetResult&)>;
using SessionDone = std::function<void(const SessionResult&)>;

class IQorApi {
 public:
  virtual ~IQorApi() = default;

  // Code and username as typed: the code is sent trimmed and lower-cased, the name trimmed.
  virtual platform::Routine Join(std::string code, std::string username, JoinDone onDone) = 0;
  // The set of the story (its wire name); haveVersion is the version cached on the phone.
  virtual platform::Routine GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) = 0;
  // One package, as it was queued; an absent package is refused as "Tom pakke.".
  virtual platform::Routine PostSession(std::optional<SessionPackage> package, SessionDone onDone) = 0;
};

}  // namespace qor
