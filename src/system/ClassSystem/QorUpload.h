#pragma once
// When results leave the phone. Every package is queued first (SessionQueue) and then sent:
// right after a run is submitted, in the background after changes, as a progress snapshot of a
// long run (every 120 s of real time while the distance changes, and after each challenge), and
// by offering the pupil to send waiting results at calm moments.
//
// One flush runs at a time (Busy): a flush asked for meanwhile waits for it when it has a
// callback and is dropped when it has none. Packages go oldest run first; the outcome reported
// to a caller of Upload is that of the caller's own package. The queue's decision per answer:
// taken, or refused for good, and the file goes; a 401 (the class no longer knows the token)
// keeps every package and stops, so the pupil's next join sends them; anything retryable keeps
// the package and stops, as the network or the server is not there now.
//
// The routines run on the hidden QorRunner, so they outlive screen changes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Routine.h"
#include "system/ClassSystem/QorApiRecords.h"
#include "system/ClassSystem/SessionPackage.h"
#include "system/ClassSystem/SessionQueue.h"

namespace qor {

class QorUpload {
 public:
  // Do not ask again about the same number of waiting results within this time.
  static constexpr double OfferAgainAfterS = 120.0;
  // Period of the progress clock.
  static constexpr double ProgressIntervalSeconds = 120.0;

  // (ok, Danish message for the pupil).
  using Done = std::function<void(bool ok, const std::string& message)>;

  // The yes/no prompt and the notice the offer shows. Ask returns false when it could not show
  // the prompt; the offer then sends silently.
  struct Prompts {
    std::function<bool(const std::string& title, const std::string& text, std::function<void(bool yes)> onAnswer)> ask;
    std::function<void(const std::string& title, const std::string& text)> warn;
    std::function<bool()> runtimePromptOpen;
  };
  static void SetPrompts(Prompts prompts);

  // Validates, queues, then sends everything that waits; onDone tells how the package fared.
  static void Upload(const std::optional<SessionPackage>& package, Done onDone);
  // Sends everything that waits; onDone may be absent.
  static void Flush(Done onDone = {});
  // Asks the pupil, after `delaySeconds` of real time and at a calm screen, whether to send
  // the results that wait; `context` is a short tag for the log.
  static void OfferPending(std::string context, double delaySeconds);
  // Queues and sends a snapshot of the running run.
  static void SendProgress();
  // Starts the progress clock for the running run.
  static void StartProgressClock();
  // The main menu, the chapter selection or the options screen is shown.
  static bool CalmScreen();

  static int Pending() { return SessionQueue::Count(); }
  static bool Busy();

  // What the queue does with a package after this answer.
  static SessionQueue::AfterPost AfterPostOf(const SessionResult& result);

 private:
  struct FlushOutcome;
  struct State {
    bool busy = false;
    double lastOfferTime = -1000;
    int lastOfferPending = -1;
    double lastProgressDistance = -1;
    Prompts prompts;
    platform::RoutineHandle progressClock;
  };
  static State& state();
  static platform::RoutineHandle Run(platform::Routine routine);
  static bool Joined();
  static void FlushFor(std::string sessionId, Done onDone);

  static platform::Routine WaitThenFlush(std::string sessionId, Done onDone);
  static platform::Routine FlushRoutine(std::string sessionId, Done onDone);
  static platform::Routine PostOne(SessionPackage package, std::function<void(SessionQueue::AfterPost)> done,
                                   std::shared_ptr<FlushOutcome> outcome);
  static platform::Routine OfferRoutine(std::string context, double delaySeconds);
  static platform::Routine ProgressClock(std::string sessionId);
  static void Answered(const std::string& context, bool yes);
  static bool PromptOpen();
};

}  // namespace qor
