#pragma once
// Routines: work that runs across frames, written as C++20 coroutines.
//
//   Routine Fade(Thing* t) {
//     co_await WaitSeconds(1.0f);          // game time (stops while timeScale is 0)
//     co_await WaitSecondsRealtime(0.5f);  // real time
//     co_await NextFrame();                // resume in the next frame
//     co_await WaitFrames(3);
//     co_await WaitUntil([t] { return t->ready; });
//     co_await Other(t);                   // start another routine and wait for its end
//   }
//
// A routine starts through Scheduler::Start (usually Component::StartRoutine) and runs at
// once up to its first wait, as a frame routine does in an engine. Waits are checked once
// per frame after the per-frame updates. A routine is cancelled by its handle or when its
// owner goes away. Coroutine lambdas must not capture: pass what they need as parameters.
//
// A routine that throws (or whose WaitUntil condition throws) fails: it ends, its handle
// reports Failed, and the world's log gets an error naming its owner and the exception's
// text; the frame and the other routines go on. A nested routine (co_await Other(t)) that
// fails throws the same exception on in its parent at the co_await, so the parent fails
// with it unless it catches it; the error is logged once, by the routine that lets it out.
// A routine awaited through its handle is not nested: its failure only ends it, and the
// waiter carries on as after a cancel.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Coroutine.h"

namespace qor::platform {

class Log;
class Scheduler;
struct RoutineState;

struct WaitRequest {
  enum class Kind { None, Frames, GameSeconds, RealSeconds, Until, Child } kind = Kind::None;
  std::int64_t frames = 0;
  double seconds = 0;
  std::function<bool()> until;
  std::shared_ptr<RoutineState> child;
  bool nested = false;  // child started by co_await Routine: cancelled with its parent
};

class Routine {
 public:
  struct promise_type {
    WaitRequest wait;
    RoutineState* state = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(co::coroutine_handle<promise_type>::from_promise(*this)); }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    // co_await Routine: start it as a child and wait for it.
    struct ChildAwaiter {
      co::coroutine_handle<promise_type> child;
      std::shared_ptr<RoutineState> state;  // the started child, for its outcome
      bool await_ready() const noexcept { return false; }
      bool await_suspend(co::coroutine_handle<promise_type> h);
      // Throws the child's exception on when the child failed.
      void await_resume() const;
    };
    ChildAwaiter await_transform(Routine&& child);
    template <class A>
    A&& await_transform(A&& a) noexcept { return std::forward<A>(a); }
  };
  using Handle = co::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return static_cast<bool>(h_); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

inline Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
  return ChildAwaiter{child.Release(), nullptr};
}

// Shared state of a started routine.
struct RoutineState {
  Routine::Handle handle;
  Scheduler* scheduler = nullptr;
  std::weak_ptr<void> owner;  // cancelled when this expires (if it was set)
  bool hasOwner = false;
  // Names the owner in failure reports; only called while the owner is alive.
  std::function<std::string()> describeOwner;
  bool nested = false;  // started by co_await in a parent, which takes over its failure
  bool done = false;
  bool cancelled = false;
  bool failed = false;
  bool running = false;
  std::exception_ptr error;  // what a failed routine threw
  std::int64_t waitFrame = 0;   // frame the current wait started in
  double waitGameTime = 0;
  double waitRealTime = 0;
  std::weak_ptr<RoutineState> waiter;  // routine waiting for this one to finish
  ~RoutineState();
};

// A handle to a started routine: query or cancel it. It keeps the routine's small state
// record (not its coroutine frame, which goes when the routine ends) so that the outcome can
// still be read after the end.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool Running() const;
  // Ended by an exception (its own, or a nested routine's it did not catch).
  bool Failed() const;
  void Cancel();
  bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }

  // co_await handle: wait until that routine ends (or is cancelled).
  bool await_ready() const { return !Running(); }
  bool await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<RoutineState> state_;
};

struct WaitAwaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(request); }
  void await_resume() const noexcept {}
};

inline WaitAwaiter NextFrame() { return {{WaitRequest::Kind::Frames, 1, 0, {}, {}, false}}; }
inline WaitAwaiter WaitFrames(std::int64_t n) { return {{WaitRequest::Kind::Frames, n < 1 ? 1 : n, 0, {}, {}, false}}; }
inline WaitAwaiter WaitSeconds(double s) { return {{WaitRequest::Kind::GameSeconds, 0, s, {}, {}, false}}; }
inline WaitAwaiter WaitSecondsRealtime(double s) { return {{WaitRequest::Kind::RealSeconds, 0, s, {}, {}, false}}; }
inline WaitAwaiter WaitUntil(std::function<bool()> pred) { return {{WaitRequest::Kind::Until, 0, 0, std::move(pred), {}, false}}; }

class Scheduler {
 public:
  // Failures of routines are reported to `log`.
  Scheduler(const Clock& clock, Log& log) : clock_(clock), log_(log) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Starts the routine and runs it up to its first wait. With an owner, the routine is
  // cancelled once the owner's token expires; `describeOwner` names it when the routine fails.
  RoutineHandle Start(Routine routine, std::weak_ptr<void> owner = {},
                      std::function<std::string()> describeOwner = {});

  // Resumes every routine whose wait is over; called once per frame.
  void Tick();
  void CancelAll();
  // Cancels every routine started with this owner token.
  void CancelOwnedBy(const std::weak_ptr<void>& owner);
  std::size_t Count() const { return routines_.size(); }

 private:
  friend struct Routine::promise_type::ChildAwaiter;
  friend class RoutineHandle;
  std::shared_ptr<RoutineState> Adopt(Routine::Handle h, std::weak_ptr<void> owner, bool hasOwner,
                                      std::function<std::string()> describeOwner);
  void Resume(const std::shared_ptr<RoutineState>& s);
  void BeginWait(const std::shared_ptr<RoutineState>& s);
  bool Ready(RoutineState& s);
  // Ready, with a wait condition that throws failing the routine.
  bool ReadyOrFail(const std::shared_ptr<RoutineState>& s);
  void Fail(const std::shared_ptr<RoutineState>& s, std::exception_ptr error);
  void Report(const RoutineState& s) const;
  void Finish(const std::shared_ptr<RoutineState>& s);

  const Clock& clock_;
  Log& log_;
  std::vector<std::shared_ptr<RoutineState>> routines_;
  std::vector<std::shared_ptr<RoutineState>> tickScratch_;
  bool ticking_ = false;
};

}  // namespace qor::platform
