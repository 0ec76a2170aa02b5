#include "platform/core/Routine.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace qor::platform {

RoutineState::~RoutineState() {
  if (handle) handle.destroy();
}

bool Routine::promise_type::ChildAwaiter::await_suspend(co::coroutine_handle<promise_type> h) {
  RoutineState* parent = h.promise().state;
  Scheduler* sched = parent->scheduler;
  auto childState = sched->Adopt(std::exchange(child, {}), parent->owner, parent->hasOwner, parent->describeOwner);
  childState->nested = true;
  state = childState;
  sched->Resume(childState);
  if (childState->done) return false;  // finished at once: carry on without suspending
  h.promise().wait = WaitRequest{WaitRequest::Kind::Child, 0, 0, {}, childState, true};
  return true;
}

void Routine::promise_type::ChildAwaiter::await_resume() const {
  if (state && state->failed) std::rethrow_exception(state->error);
}

bool RoutineHandle::Running() const { return state_ && !state_->done; }

bool RoutineHandle::Failed() const { return state_ && state_->failed; }

void RoutineHandle::Cancel() {
  auto s = state_;
  if (!s || s->done) return;
  s->cancelled = true;
  if (!s->running) s->scheduler->Finish(s);
}

bool RoutineHandle::await_suspend(Routine::Handle h) {
  if (!state_ || state_->done) return false;
  h.promise().wait = WaitRequest{WaitRequest::Kind::Child, 0, 0, {}, state_, false};
  return true;
}

Scheduler::~Scheduler() { CancelAll(); }

std::shared_ptr<RoutineState> Scheduler::Adopt(Routine::Handle h, std::weak_ptr<void> owner, bool hasOwner,
                                               std::function<std::string()> describeOwner) {
  auto s = std::make_shared<RoutineState>();
  s->handle = h;
  s->scheduler = this;
  s->owner = std::move(owner);
  s->hasOwner = hasOwner;
  s->describeOwner = std::move(describeOwner);
  h.promise().state = s.get();
  routines_.push_back(s);
  return s;
}

RoutineHandle Scheduler::Start(Routine routine, std::weak_ptr<void> owner,
                               std::function<std::string()> describeOwner) {
  if (!routine) return {};
  const bool hasOwner = !owner.expired();
  auto s = Adopt(routine.Release(), std::move(owner), hasOwner, std::move(describeOwner));
  Resume(s);
  return RoutineHandle(s);
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& s) {
  if (s->done) return;
  // Lifetime anchor, not a spare copy: `s` may be an element of a list that the resumed code
  // or Finish changes (Finish erases the routine from routines_). Were that the last owner,
  // the RoutineState would be freed, and with it the coroutine frame (its destructor destroys
  // the handle), while the lines below still read the promise after the resume.
  auto keep = s;
  s->running = true;
  s->handle.promise().wait = {};
  s->handle.resume();
  s->running = false;
  if (auto error = s->handle.promise().error) {
    Fail(s, std::move(error));
    return;
  }
  if (s->handle.done() || s->cancelled) {
    Finish(s);
    return;
  }
  BeginWait(s);
}

void Scheduler::BeginWait(const std::shared_ptr<RoutineState>& s) {
  s->waitFrame = clock_.frameCount;
  s->waitGameTime = clock_.time;
  s->waitRealTime = clock_.realtimeSinceStartup;
  auto& w = s->handle.promise().wait;
  if (w.kind == WaitRequest::Kind::Child && w.child) w.child->waiter = s;
}

bool Scheduler::Ready(RoutineState& s) {
  const auto& w = s.handle.promise().wait;
  switch (w.kind) {
    case WaitRequest::Kind::None: return true;
    case WaitRequest::Kind::Frames: return clock_.frameCount - s.waitFrame >= w.frames;
    case WaitRequest::Kind::GameSeconds: return clock_.time - s.waitGameTime >= w.seconds - 1e-9;
    case WaitRequest::Kind::RealSeconds:
      return clock_.realtimeSinceStartup - s.waitRealTime >= w.seconds - 1e-9;
    case WaitRequest::Kind::Until: return clock_.frameCount > s.waitFrame && w.until && w.until();
    case WaitRequest::Kind::Child: return !w.child || w.child->done;  // normally woken by the child itself
  }
  return true;
}

bool Scheduler::ReadyOrFail(const std::shared_ptr<RoutineState>& s) {
  try {
    return Ready(*s);
  } catch (...) {
    Fail(s, std::current_exception());
    return false;
  }
}

void Scheduler::Fail(const std::shared_ptr<RoutineState>& s, std::exception_ptr error) {
  s->failed = true;
  s->error = std::move(error);
  // A nested routine's parent is resumed by Finish and throws the error on at its co_await.
  if (!s->nested) Report(*s);
  Finish(s);
}

void Scheduler::Report(const RoutineState& s) const {
  std::string who = "Routine";
  if (s.hasOwner && s.owner.expired())
    who += " of a destroyed owner";
  else if (s.describeOwner)
    who += " of " + s.describeOwner();
  log_.Failure(who, s.error);
}

void Scheduler::Finish(const std::shared_ptr<RoutineState>& s) {
  if (s->done) return;
  // Lifetime anchor, not a spare copy: the erase below may drop the last owner of the state
  // when `s` refers to a list entry, which would free the RoutineState (and destroy its
  // coroutine frame) while this function still reads its wait, handle and waiter.
  auto keep = s;
  s->done = true;
  std::erase(routines_, s);
  std::shared_ptr<RoutineState> nestedChild;
  if (s->handle) {
    auto& w = s->handle.promise().wait;
    if (w.kind == WaitRequest::Kind::Child && w.nested) nestedChild = w.child;
    s->handle.destroy();
    s->handle = {};
  }
  // A nested child goes with its parent.
  if (nestedChild && !nestedChild->done) {
    nestedChild->cancelled = true;
    if (!nestedChild->running) Finish(nestedChild);
  }
  // Whoever waits for this routine carries on in the same frame.
  if (auto waiter = s->waiter.lock(); waiter && !waiter->done && !waiter->running) {
    const auto& w = waiter->handle.promise().wait;
    if (w.kind == WaitRequest::Kind::Child && w.child == s) Resume(waiter);
  }
}

void Scheduler::Tick() {
  // Routines started during the pass wait for the next one.
  std::vector<std::shared_ptr<RoutineState>> local;
  auto& snapshot = ticking_ ? local : tickScratch_;
  const bool outer = !ticking_;
  ticking_ = true;
  snapshot.assign(routines_.begin(), routines_.end());
  for (auto& s : snapshot) {
    if (s->done) continue;
    if (s->hasOwner && s->owner.expired()) {
      s->cancelled = true;
      Finish(s);
      continue;
    }
    if (ReadyOrFail(s)) Resume(s);
  }
  snapshot.clear();
  if (outer) ticking_ = false;
}

void Scheduler::CancelOwnedBy(const std::weak_ptr<void>& owner) {
  std::vector<std::shared_ptr<RoutineState>> owned;
  for (auto& s : routines_)
    if (s->hasOwner && !s->owner.owner_before(owner) && !owner.owner_before(s->owner)) owned.push_back(s);
  for (auto& s : owned) {
    s->cancelled = true;
    if (!s->running) Finish(s);
  }
}

void Scheduler::CancelAll() {
  auto all = std::move(routines_);
  routines_.clear();
  for (auto& s : all) {
    s->done = true;
    if (s->handle) {
      s->handle.destroy();
      s->handle = {};
    }
  }
}

}  // namespace qor::platform
