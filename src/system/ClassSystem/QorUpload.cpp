/*
 * Moves result packages from the phone to the class server through a queue on disk, and offers the
 * pupil to send those left behind. Upload and SendProgress store a package first and then ask for
 * a flush, so a failed send loses nothing already stored. FlushFor decides whether to start, wait
 * or answer at once, FlushRoutine runs the queue, and PostOne posts one package and turns its
 * answer into a queue decision. These steps share a FlushOutcome for the caller's final message.
 * State lives in the current world and holds the busy flag, the last offer, the last progress
 * distance and the prompt hooks.
 */
#include "system/ClassSystem/QorUpload.h"

#include <charconv>
#include <utility>

#include "platform/core/World.h"
#include "platform/text/NumberText.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/GUI/GUIManager.h"

namespace qor {

using platform::World;
using AfterPost = SessionQueue::AfterPost;

namespace {

// Each step waits one second, so an offer looks for a calm screen for about 30 seconds before it
// gives up.
constexpr int kCalmScreenWaitSteps = 30;

// The pointer returned marks the end of the text, so the string is built from a range and needs no
// terminator.
std::string Shortest(float f) {
  char buf[32];
  char* end = platform::ToChars(buf, buf + sizeof buf, f).ptr;
  return std::string(buf, end);
}

double Now() { return World::Current().clock().realtimeSinceStartup; }

}  // namespace

// The answers of one flush: the last one, and the one of the package a caller asked about.
struct QorUpload::FlushOutcome {
  // Empty for a plain flush, whose caller is told about the last answer instead.
  std::string askedId;
  std::optional<SessionResult> last;
  // Stays empty when the flush stopped before that package or its post brought no answer.
  std::optional<SessionResult> asked;
};

QorUpload::State& QorUpload::state() { return World::Current().Static<State>(); }

platform::RoutineHandle QorUpload::Run(platform::Routine routine) {
  return QorRunner::Run(std::move(routine));
}

bool QorUpload::Joined() {
  return ClassSession::IsJoined() && !ClassSession::ParticipantToken().empty();
}

bool QorUpload::Busy() { return state().busy; }

void QorUpload::SetPrompts(Prompts prompts) { state().prompts = std::move(prompts); }

// The order of the tests matters: signedOut is looked at before retryable, so a 401 that is not
// marked retryable still keeps the package. Only a success or a lasting refusal removes the file.
AfterPost QorUpload::AfterPostOf(const SessionResult& result) {
  if (result.ok) return AfterPost::Remove;
  if (result.signedOut) {
    World::Current().log().Warning(
        "[QOR] The class does not know this phone any more (401): the results stay on the phone and are sent "
        "after the next join.");
    return AfterPost::KeepAndStop;
  }
  return result.retryable ? AfterPost::KeepAndStop : AfterPost::Remove;
}

void QorUpload::Upload(const std::optional<SessionPackage>& package, Done onDone) {
  // Holds onDone by reference, so it serves only the early exits below; after the move into
  // FlushFor it must not be called.
  auto done = [&onDone](bool ok, const std::string& message) {
    if (onDone) onDone(ok, message);
  };
  // Validation comes before queueing, so a package that fails it never gets a queue file.
  if (auto message = QorRun::Validate(package)) {
    World::Current().log().Warning("[QOR] The result was not sent: " + *message);
    done(false, *message);
    return;
  }
  // Queued before the class is checked, so a pupil without a class keeps the result for a later
  // join.
  if (!SessionQueue::Enqueue(package)) {
    done(false, "Resultatet kunne ikke gemmes på telefonen.");
    return;
  }
  if (!Joined()) {
    done(false, "Resultatet er gemt. Det sendes, når du er med i en klasse.");
    return;
  }
  // The id makes the flush report this package's own answer, even when older packages are sent in
  // the same round.
  FlushFor(package->session.id, std::move(onDone));
}

void QorUpload::Flush(Done onDone) { FlushFor({}, std::move(onDone)); }

void QorUpload::FlushFor(std::string sessionId, Done onDone) {
  if (state().busy) {
    // The wait ends in another call of FlushFor, which tests everything again, since another
    // waiter may have started a flush first.
    if (onDone) Run(WaitThenFlush(std::move(sessionId), std::move(onDone)));
    return;
  }
  // Also reached by a waiting caller whose package went out with the flush it waited for, so an
  // empty queue counts as success. It is tested before Joined for that reason: with nothing to
  // send, a missing class is no failure.
  if (SessionQueue::Count() == 0) {
    if (onDone) onDone(true, "Der er ikke noget at sende.");
    return;
  }
  if (!Joined()) {
    if (onDone) onDone(false, "Du er ikke med i en klasse endnu.");
    return;
  }
  Run(FlushRoutine(std::move(sessionId), std::move(onDone)));
}

platform::Routine QorUpload::WaitThenFlush(std::string sessionId, Done onDone) {
  co_await platform::WaitUntil([] { return !QorUpload::Busy(); });
  FlushFor(std::move(sessionId), std::move(onDone));
}

// The package and callbacks are taken by value because the coroutine is suspended during the post
// and must own what it uses afterwards.
platform::Routine QorUpload::PostOne(SessionPackage package, std::function<void(AfterPost)> done,
                                     std::shared_ptr<FlushOutcome> outcome) {
  // Shared with the answer callback; the inner optional stays empty when no answer came, which
  // differs from an answer that reports failure.
  auto result = std::make_shared<std::optional<SessionResult>>();
  // Copied now, because the package is moved into the post below.
  const std::string id = package.session.id;
  const std::string token = ClassSession::ParticipantToken();  // the one this post carries
  platform::Routine posting =
      ClassSession::Api().PostSession(std::move(package), [result](const SessionResult& r) { *result = r; });
  co_await std::move(posting);
  // No answer: the file stays and the next one is tried.
  if (const std::optional<SessionResult>& answer = *result) {
    // Passes the token that was refused, not the current one, as the pupil may have joined again
    // while the post was under way.
    if (answer->signedOut) ClassSession::SignedOut(token);
    outcome->last = *answer;
    if (!outcome->askedId.empty() && id == outcome->askedId) outcome->asked = *answer;
    done(AfterPostOf(*answer));
  }
}

platform::Routine QorUpload::FlushRoutine(std::string sessionId, Done onDone) {
  // Each path must reach the reset below, or later flushes with a callback would wait forever and
  // those without one would be dropped.
  state().busy = true;
  auto outcome = std::make_shared<FlushOutcome>();
  outcome->askedId = std::move(sessionId);
  auto remaining = std::make_shared<int>(0);
  platform::Routine flushing = SessionQueue::Flush(
      [outcome](const SessionPackage& p, std::function<void(AfterPost)> done) {
        return PostOne(p, std::move(done), outcome);
      },
      [remaining](int n) { *remaining = n; });
  try {
    co_await std::move(flushing);
  } catch (...) {
    World::Current().log().Failure("[QOR] Sending the queue", std::current_exception());
    *remaining = SessionQueue::Count();
  }
  // Cleared before onDone is called, so the callback can start a new flush itself.
  state().busy = false;
  if (!onDone) co_return;

  // A caller who asked about its own package hears how that one fared; when the flush stopped
  // before it, it was not sent.
  const bool ownPackage = !outcome->askedId.empty();
  // Falls back to the last answer when the caller's package got none. If an older package met a
  // network failure and stopped the flush, that failure's message is what the caller reads.
  const std::optional<SessionResult>& reported = ownPackage && outcome->asked ? outcome->asked : outcome->last;
  // Another package's success is not passed off as the caller's own: without an own answer the
  // code goes on to the "not sent now" message.
  if (reported && reported->ok && (!ownPackage || outcome->asked)) {
    std::string message = reported->data.message.empty() ? "Resultatet er sendt." : reported->data.message;
    // With two files left, the default text becomes "Resultatet er sendt. (2 venter stadig)".
    if (*remaining > 0) message += " (" + std::to_string(*remaining) + " venter stadig)";
    onDone(true, message);
    co_return;
  }
  std::string message = "Resultatet kunne ikke sendes lige nu. Det ligger gemt og sendes senere.";
  if (reported && !reported->ok && !reported->message.empty()) message = reported->message;
  onDone(false, message);
}

bool QorUpload::CalmScreen() {
  if (!GUIManager::Instance()) return false;
  const GUIState s = GUIManager::CurrentGUIState();
  return s == GUIState::MainMenu || s == GUIState::ChapterSelect || s == GUIState::Options;
}

bool QorUpload::PromptOpen() {
  // The prompt service sets these hooks when it is set up.
  const auto& open = state().prompts.runtimePromptOpen;
  return open && open();
}

void QorUpload::OfferPending(std::string context, double delaySeconds) {
  Run(OfferRoutine(std::move(context), delaySeconds));
}

platform::Routine QorUpload::OfferRoutine(std::string context, double delaySeconds) {
  if (delaySeconds > 0) co_await platform::WaitSecondsRealtime(delaySeconds);
  // This count is used for the repeat check, the text and the remembered offer, even if the queue
  // changes during the wait below.
  const int pending = SessionQueue::Count();
  if (pending == 0 || QorRun::IsActive() || Busy() || !Joined()) co_return;
  {
    const auto& s = state();
    // Example: after an offer for 2 results at 100 s, another for 2 at 200 s is dropped (100 <
    // 120), while one for 3 results, or for 2 at 220 s, goes on.
    if (pending == s.lastOfferPending && Now() - s.lastOfferTime < OfferAgainAfterS) co_return;
  }
  for (int waited = 0; (!CalmScreen() || PromptOpen()) && waited < kCalmScreenWaitSteps; ++waited) {
    co_await platform::WaitSecondsRealtime(1.0);
    // Looked at again after each second, since a run may have started or another flush may have
    // emptied the queue.
    if (QorRun::IsActive() || SessionQueue::Count() == 0) co_return;
  }
  // The loop also ends when its steps are used up, so the screen has to be tested once more.
  if (!CalmScreen() || PromptOpen()) co_return;

  auto& s = state();
  // Noted before the prompt is shown, so a second offer for the same count stays quiet while the
  // pupil decides and after a "no".
  s.lastOfferTime = Now();
  s.lastOfferPending = pending;
  World::Current().log().Info("[QOR] " + std::to_string(pending) + " result(s) waiting on the phone (" + context +
                              ") -- asking.");
  const std::string text =
      pending == 1 ? std::string("Du har et løb, der ikke er sendt til klassekonkurrencen endnu.\n\nVil du sende det nu?")
                   : "Du har " + std::to_string(pending) +
                         " løb, der ikke er sendt til klassekonkurrencen endnu.\n\nVil du sende dem nu?";
  // The context is captured by value because the answer may come after this routine has ended.
  const bool shown = s.prompts.ask && s.prompts.ask("Resultat venter", text, [context](bool yes) { Answered(context, yes); });
  if (!shown) Flush();
}

void QorUpload::Answered(const std::string& context, bool yes) {
  if (!yes) return;  // the same count is not asked about again for a while
  Flush([context](bool ok, const std::string& message) {
    World::Current().log().Info("[QOR] Sent from the offer (" + context + "): " + message);
    auto& s = state();
    // No count equals -1, so after a successful send the next offer is not held back by the time
    // limit. After a failure the old count stays and the limit still applies.
    if (ok) s.lastOfferPending = -1;
    if (s.prompts.warn) s.prompts.warn(ok ? "Sendt" : "Ikke sendt", message);
  });
}

void QorUpload::SendProgress() {
  if (!QorRun::IsActive() || !Joined()) return;
  auto package = QorRun::Snapshot();
  if (auto message = QorRun::Validate(package)) {
    World::Current().log().Info("[QOR] Progress not sent: " + *message);
    return;
  }
  // Lets the progress clock skip its next tick if the runner has not moved since this snapshot.
  state().lastProgressDistance = QorRun::DistanceM();
  if (!SessionQueue::Enqueue(package)) return;
  World::Current().log().Info("[QOR] Progress queued -- " + Shortest(package->activity.distance_m) + " m, " +
                              std::to_string(package->score.points) + " points so far.");
  // Without a callback this is dropped while another flush runs; the snapshot then stays queued
  // for a later one.
  Flush();
}

void QorUpload::StartProgressClock() {
  if (!QorRun::IsActive()) return;
  auto& s = state();
  // Differs from a distance of 0, so the first tick sends even if the runner has not moved.
  s.lastProgressDistance = -1;
  // Stops the clock of an earlier run, so that only one is ticking.
  s.progressClock.Cancel();
  s.progressClock = Run(ProgressClock(QorRun::SessionId()));
}

platform::Routine QorUpload::ProgressClock(std::string sessionId) {
  for (;;) {
    co_await platform::WaitSecondsRealtime(ProgressIntervalSeconds);
    // Comparing the id ends this clock when its run was replaced by another one between two ticks.
    if (!QorRun::IsActive() || QorRun::SessionId() != sessionId) co_return;
    if (QorRun::DistanceM() != state().lastProgressDistance) SendProgress();
  }
}

}  // namespace qor
