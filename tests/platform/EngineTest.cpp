/*
 * Drives the engine core in memory: a test builds a World, adds objects, components or coroutine
 * routines, advances simulated time with RunFrames or RunSeconds, and compares what the helpers
 * recorded with the expected order or count. The helper components and routines report through
 * pointers to the test's locals, so those locals must stay alive for as long as the engine can
 * still call back. The failure tests also subscribe to the world's log, because an exception
 * thrown in a routine or lifecycle step ends up there as an error line instead of reaching the
 * test. Events, formatting and the ring queue are mostly exercised without a World.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/World.h"
#include "platform/text/Format.h"

using namespace qor::platform;

namespace {

// Writes one word per lifecycle call into a vector owned by the test. The tests declare that
// vector after the World, so it is gone before the World is torn down; each of them therefore
// destroys the recorded object before it returns.
struct Recorder : Component {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void Awake() override { log->push_back("awake"); }
  void OnEnable() override { log->push_back("enable"); }
  void Start() override { log->push_back("start"); }
  void Update() override { log->push_back("update"); }
  void OnDisable() override { log->push_back("disable"); }
  void OnDestroy() override { log->push_back("destroy"); }
};

// Counts its Update calls. It also serves as a plain component where a test only needs something
// to find or to own a routine.
struct Counter : Component {
  int ticks = 0;
  void Update() override { ++ticks; }
};

}  // namespace

// Worlds nest like a stack: constructing one makes it current, and the end of its scope hands the
// role back to the one before.
TEST(World, CurrentWorldIsTheNewestAndRestoresThePrevious) {
  World outer;
  EXPECT_EQ(&World::Current(), &outer);
  {
    World inner;
    EXPECT_EQ(&World::Current(), &inner);
  }
  EXPECT_EQ(&World::Current(), &outer);
}

// Static is looked up by type, and repeated calls within one world give the same object. The first
// world is destroyed before w2 is made, so a value kept outside the world would show up as 7
// instead of 0.
TEST(World, StaticsAreFreshPerWorld) {
  struct Totals {
    int value = 0;
  };
  {
    World w;
    w.Static<Totals>().value = 7;
    EXPECT_EQ(w.Static<Totals>().value, 7);
  }
  World w2;
  EXPECT_EQ(w2.Static<Totals>().value, 0);
}

// Thirty frames at 30 per second make one second on both clocks. With timeScale 0 another thirty
// move only real time, to 2.0, and deltaTime is 0 while unscaledDeltaTime stays 1/30. Sums of
// frame times are compared with a tolerance because they gather rounding.
TEST(World, ClocksAdvanceAndTimeScaleStopsGameTimeOnly) {
  World w;
  w.RunFrames(30, 30);
  EXPECT_EQ(w.clock().frameCount, 30);
  EXPECT_NEAR(w.clock().time, 1.0, 1e-5);
  EXPECT_NEAR(w.clock().realtimeSinceStartup, 1.0, 1e-5);
  w.clock().timeScale = 0;
  w.RunFrames(30, 30);
  EXPECT_NEAR(w.clock().time, 1.0, 1e-5);
  EXPECT_NEAR(w.clock().realtimeSinceStartup, 2.0, 1e-5);
  EXPECT_FLOAT_EQ(w.clock().deltaTime, 0);
  EXPECT_NEAR(w.clock().unscaledDeltaTime, 1.0 / 30, 1e-6);
}

// AddComponent runs Awake and OnEnable before it returns, while Start waits for the first frame
// and comes just ahead of the first Update. Two frames thus give one "start" and two "update".
TEST(Scene, LifecycleOrderAndDeferredDestroy) {
  World w;
  std::vector<std::string> log;
  auto& obj = w.scene().CreateObject("A");
  obj.AddComponent<Recorder>(&log);
  EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable"}));
  w.RunFrames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable", "start", "update", "update"}));
  log.clear();
  w.scene().Destroy(&obj);
  EXPECT_EQ(w.scene().Find("A"), nullptr) << "a doomed object is not found any more";
  EXPECT_TRUE(log.empty()) << "destruction waits for the end of the frame";
  w.RunFrames(1);
  // No "update" precedes these: a doomed object gets no further updates, even in the frame whose
  // end removes it.
  EXPECT_EQ(log, (std::vector<std::string>{"disable", "destroy"}));
}

TEST(Scene, ImmediateDestroyAfterADeferredOneFreesTheObjectOnce) {
  World w;
  std::vector<std::string> log;
  auto& obj = w.scene().CreateObject("A");
  obj.AddComponent<Recorder>(&log);
  w.scene().Destroy(&obj);
  // The object is still queued from the call above when this frees it, so obj must not be used
  // from here on.
  w.scene().DestroyImmediate(&obj);
  EXPECT_EQ(log.back(), "destroy");
  w.RunFrames(1);  // the end of the frame must not touch the freed object again
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy"), 1);
}

// The delay is bracketed: at 2.9 s the object must still exist and keep updating, at 3.1 s it must
// be gone. The counter pointer dangles after the second run, hence the lookup by type at the end.
TEST(Scene, DelayedDestroyUsesGameTime) {
  World w;
  auto& obj = w.scene().CreateObject("Splash");
  auto* counter = &obj.AddComponent<Counter>();
  w.scene().Destroy(&obj, 3.0f);
  w.RunSeconds(2.9);
  ASSERT_NE(w.scene().Find("Splash"), nullptr);
  EXPECT_GT(counter->ticks, 80);
  w.RunSeconds(0.2);
  EXPECT_EQ(w.scene().Find("Splash"), nullptr);
  EXPECT_EQ(w.scene().FindObjectOfType<Counter>(), nullptr);
}

// Only the parent is handed to Destroy; the child's component must still get its OnDestroy. The
// child reference is dead once the frame has run.
TEST(Scene, DestroyingAParentRemovesChildrenAndTheirComponents) {
  World w;
  std::vector<std::string> log;
  auto& parent = w.scene().CreateObject("P");
  auto& child = parent.CreateChild("C");
  child.AddComponent<Recorder>(&log);
  w.scene().Destroy(&parent);
  w.RunFrames(1);
  EXPECT_EQ(w.scene().FindObjectOfType<Recorder>(), nullptr);
  EXPECT_EQ(log.back(), "destroy");
}

// Deactivating keeps the component alive, so c stays valid throughout. Frames spent inactive are
// not made up for: three idle frames and three active ones give 3 ticks, not 6.
TEST(Scene, InactiveObjectsAreNotUpdatedOrFound) {
  World w;
  auto& obj = w.scene().CreateObject("X");
  auto& c = obj.AddComponent<Counter>();
  obj.SetActive(false);
  w.RunFrames(3);
  EXPECT_EQ(c.ticks, 0);
  EXPECT_EQ(w.scene().FindObjectOfType<Counter>(), nullptr);
  obj.SetActive(true);
  w.RunFrames(3);
  EXPECT_EQ(c.ticks, 3);
}

// No frame is run here: the effect of a single load must be visible as soon as LoadScene returns.
TEST(Scene, SingleLoadKeepsOnlyObjectsMarkedToSurvive) {
  World w;
  w.scene().CreateObject("Gone").AddComponent<Counter>();
  auto& kept = w.scene().CreateObject("Kept");
  kept.SetDontDestroyOnLoad();
  w.scene().LoadScene(0);
  EXPECT_EQ(w.scene().Find("Gone"), nullptr);
  EXPECT_NE(w.scene().Find("Kept"), nullptr);
  EXPECT_EQ(w.scene().LoadSceneAdditive(1), 2);
}

// ---- routines

namespace {
// Each entry is pushed right after one kind of wait, so the last entry tells which wait the
// routine is held in.
Routine Steps(std::vector<std::string>* out) {
  out->push_back("begin");
  co_await NextFrame();
  out->push_back("frame");
  co_await WaitSeconds(1.0);
  out->push_back("game-second");
  co_await WaitSecondsRealtime(1.0);
  out->push_back("real-second");
}

// The flag is set only if the routine is resumed after its wait, so a flag still false later on
// shows that it was cancelled.
Routine WaitThenMark(bool* flag, double s) {
  co_await WaitSeconds(s);
  *flag = true;
}

// childDone lives in this routine's coroutine frame, so the child's pointer to it stays valid
// while the parent is suspended. Resuming too soon would record "parent-early".
Routine Parent(std::vector<std::string>* out) {
  out->push_back("parent-begin");
  bool childDone = false;
  co_await WaitThenMark(&childDone, 0.5);
  out->push_back(childDone ? "parent-after-child" : "parent-early");
}

// The lambda copies the pointer and reads the flag anew at each check. Counting instead of setting
// a bool would expose a second resumption.
Routine WaitForFlag(const bool* flag, int* resumed) {
  co_await WaitUntil([flag] { return *flag; });
  ++*resumed;
}

// Waits on a routine that was started on its own, through its handle, rather than nesting it as
// Parent does.
Routine AwaitHandle(RoutineHandle h, bool* after) {
  co_await h;
  *after = true;
}
}  // namespace

TEST(Routines, RunUpToFirstWaitAtOnceAndFollowTheirClocks) {
  World w;
  std::vector<std::string> out;
  w.scheduler().Start(Steps(&out));
  EXPECT_EQ(out, (std::vector<std::string>{"begin"}));
  w.RunFrames(1);
  EXPECT_EQ(out.back(), "frame");
  w.clock().timeScale = 0;  // game time stands still: the game-time wait never ends
  w.RunSeconds(2);
  EXPECT_EQ(out.back(), "frame");
  w.clock().timeScale = 1;
  // The extra 0.05 s absorbs frame steps and rounding. The realtime wait begins only when the
  // game-time wait ends, so at the end of this run just a small part of it has passed and
  // "game-second" is still the last entry.
  w.RunSeconds(1.05);
  EXPECT_EQ(out.back(), "game-second");
  w.clock().timeScale = 0;  // real time runs on
  w.RunSeconds(1.05);
  EXPECT_EQ(out.back(), "real-second");
  EXPECT_EQ(w.scheduler().Count(), 0u);
}

TEST(Routines, WaitFramesCountsFrames) {
  World w;
  int resumed = 0;
  // State is passed as a parameter, which is copied into the coroutine frame. A capturing lambda
  // would be risky as a coroutine, since its captures live in the lambda object and not in the
  // frame.
  struct L {
    static Routine Run(int* r) {
      co_await WaitFrames(3);
      ++*r;
    }
  };
  w.scheduler().Start(L::Run(&resumed));
  w.RunFrames(2);
  EXPECT_EQ(resumed, 0);
  w.RunFrames(1);
  EXPECT_EQ(resumed, 1);
}

// The child waits 0.5 s: at 0.4 s the parent must still be held, at 0.6 s it must have gone on.
TEST(Routines, AwaitingAChildResumesWhenItEnds) {
  World w;
  std::vector<std::string> out;
  w.scheduler().Start(Parent(&out));
  w.RunSeconds(0.4);
  EXPECT_EQ(out, (std::vector<std::string>{"parent-begin"}));
  w.RunSeconds(0.2);
  EXPECT_EQ(out.back(), "parent-after-child");
}

// The flag is true from the start, yet the routine must not pass the wait inside Start; it resumes
// in the first frame.
TEST(Routines, WaitUntilChecksFromTheNextFrame) {
  World w;
  bool flag = true;
  int resumed = 0;
  w.scheduler().Start(WaitForFlag(&flag, &resumed));
  EXPECT_EQ(resumed, 0);
  w.RunFrames(1);
  EXPECT_EQ(resumed, 1);
}

// Cancelling takes effect on the handle at once, without a frame. The two seconds that follow are
// longer than the cancelled wait of 1.0, so fired would be true had it survived.
TEST(Routines, CancelByHandleAndAwaitHandle) {
  World w;
  bool fired = false, after = false;
  auto h = w.scheduler().Start(WaitThenMark(&fired, 1.0));
  w.scheduler().Start(AwaitHandle(h, &after));
  EXPECT_TRUE(h.Running());
  h.Cancel();
  EXPECT_FALSE(h.Running());
  w.RunSeconds(2);
  EXPECT_FALSE(fired);
  EXPECT_TRUE(after) << "a waiter carries on when the awaited routine is cancelled";
}

// StartRoutine ties the routine to the component, unlike scheduler().Start. Destroying the object
// must end it well before its one-second wait is over.
TEST(Routines, OwnerDestructionCancels) {
  World w;
  bool fired = false;
  auto& obj = w.scene().CreateObject("Owner");
  auto& c = obj.AddComponent<Counter>();
  auto h = c.StartRoutine(WaitThenMark(&fired, 1.0));
  w.scene().Destroy(&obj);
  w.RunSeconds(2);
  EXPECT_FALSE(fired);
  EXPECT_FALSE(h.Running());
}

TEST(Routines, StopAllRoutinesOnAComponent) {
  World w;
  bool a = false, b = false;
  auto& c = w.scene().CreateObject("O").AddComponent<Counter>();
  c.StartRoutine(WaitThenMark(&a, 0.5));
  w.scheduler().Start(WaitThenMark(&b, 0.5));  // not owned by c
  c.StopAllRoutines();
  w.RunSeconds(1);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
}

// ---- failures

namespace failing {

// Errors written to a world's log.
struct Errors {
  // The handler captures this, so an Errors object must stay where it was built and not be copied
  // or moved.
  explicit Errors(World& w)
      : sub(w.log().Subscribe([this](const void*, const LogMessage& m) {
          if (m.level == LogLevel::Error) lines.push_back(m.text);
        })) {}
  // Declared before sub so that it exists before the handler can run and is destroyed only after
  // the subscription object.
  std::vector<std::string> lines;
  Subscription sub;
};

// A handler for std::exception does not match this type, and it carries no message to log.
struct NotAStdException {};

// With frames 0 it throws before its first suspension, while it is still being started. It is a
// coroutine even then, because the body contains co_await. reached ends at 1, or at 2 if execution
// somehow went on past the throw.
Routine ThrowAfter(int frames, int* reached) {
  if (frames > 0) co_await WaitFrames(frames);
  ++*reached;
  throw std::runtime_error("boom");
  ++*reached;  // never: the throw ends the routine
}

Routine ThrowOther() {
  co_await NextFrame();
  throw NotAStdException{};
}

// The lambda has no return statement, so without the explicit bool its type would be deduced as
// void and it could not serve as a condition.
Routine ConditionThrows() { co_await WaitUntil([]() -> bool { throw std::runtime_error("bad condition"); }); }

// Never ends by itself; it gains one per frame and so shows whether other routines keep their turn
// when a neighbour fails.
Routine CountFrames(int* frames) {
  for (;;) {
    co_await NextFrame();
    ++*frames;
  }
}

// The child is awaited as a Routine, so its exception comes out of the co_await. Nothing catches
// it here, and the last push is skipped.
Routine AwaitChild(int childFrames, int* reached, std::vector<std::string>* out) {
  out->push_back("parent-begin");
  co_await ThrowAfter(childFrames, reached);
  out->push_back("parent-after-child");
}

// After catching, it waits one more frame to show that it is still scheduled and not merely
// finishing its current step.
Routine CatchChild(int* reached, std::vector<std::string>* out) {
  try {
    co_await ThrowAfter(1, reached);
  } catch (const std::runtime_error& e) {
    out->push_back(std::string("caught ") + e.what());
  }
  co_await NextFrame();
  out->push_back("parent-went-on");
}

// Has no behaviour; its type name is what the expected log lines contain.
struct Owner : Component {};

// A component whose chosen lifecycle step throws.
struct Faulty : Component {
  std::string throwIn;
  int updates = 0;
  int throws = 0;
  explicit Faulty(std::string step) : throwIn(std::move(step)) {}
  // The throw is counted before it happens, so throws can be matched against the number of logged
  // lines. A step name that matches no override would simply never throw.
  void Check(const char* step) {
    if (throwIn != step) return;
    ++throws;
    throw std::runtime_error(std::string("bad ") + step);
  }
  void Start() override { Check("Start"); }
  void Update() override {
    ++updates;
    Check("Update");
  }
  void FixedUpdate() override { Check("FixedUpdate"); }
  void OnDestroy() override { Check("OnDestroy"); }
};

}  // namespace failing

TEST(RoutineFailures, AThrowingRoutineEndsAloneAndIsLoggedWithItsOwner) {
  struct Case {
    const char* what;
    Routine (*start)(int*);
    // True for the cases built on ThrowAfter, which alone increments the counter; the other two
    // leave it at 0.
    bool reachesThrow;
    std::string error;
  };
  const Case cases[] = {
      {"at once", [](int* r) { return failing::ThrowAfter(0, r); }, true,
       "Routine of 'Player' (failing::Owner) failed: boom"},
      {"after a wait", [](int* r) { return failing::ThrowAfter(3, r); }, true,
       "Routine of 'Player' (failing::Owner) failed: boom"},
      {"in its wait condition", [](int*) { return failing::ConditionThrows(); }, false,
       "Routine of 'Player' (failing::Owner) failed: bad condition"},
      {"not a std::exception", [](int*) { return failing::ThrowOther(); }, false,
       "Routine of 'Player' (failing::Owner) failed: an exception that is not a std::exception"},
  };
  for (const Case& c : cases) {
    World w;
    failing::Errors errors(w);
    auto& owner = w.scene().CreateObject("Player").AddComponent<failing::Owner>();
    int others = 0, reached = 0;
    w.scheduler().Start(failing::CountFrames(&others));
    // In the "at once" case the routine has already failed when this returns, and the handle must
    // still report it.
    RoutineHandle h = owner.StartRoutine(c.start(&reached));
    w.RunFrames(10);
    EXPECT_FALSE(h.Running()) << c.what;
    EXPECT_TRUE(h.Failed()) << c.what;
    EXPECT_EQ(reached, c.reachesThrow ? 1 : 0) << c.what;
    EXPECT_EQ(errors.lines, std::vector<std::string>{c.error}) << c.what;
    EXPECT_EQ(others, 10) << c.what << ": the other routine keeps its frames";
    EXPECT_EQ(w.clock().frameCount, 10) << c.what;
    EXPECT_EQ(w.scheduler().Count(), 1u) << c.what << ": only the failed routine is gone";
  }
}

TEST(RoutineFailures, ARoutineWithoutOwnerIsLoggedAsARoutine) {
  World w;
  failing::Errors errors(w);
  int reached = 0;
  auto h = w.scheduler().Start(failing::ThrowAfter(1, &reached));
  w.RunFrames(2);
  EXPECT_TRUE(h.Failed());
  EXPECT_EQ(errors.lines, std::vector<std::string>{"Routine failed: boom"});
}

// Nested and handle-awaited routines differ: an exception crosses a nested co_await into the
// parent, whereas a waiter on a handle just resumes.
TEST(RoutineFailures, ANestedFailureEndsItsParentUnlessTheParentCatchesIt) {
  for (int childFrames : {0, 2}) {  // fails before its first wait, or later
    World w;
    failing::Errors errors(w);
    auto& owner = w.scene().CreateObject("Player").AddComponent<failing::Owner>();
    std::vector<std::string> out;
    int reached = 0;
    bool waiterWentOn = false;
    auto parent = owner.StartRoutine(failing::AwaitChild(childFrames, &reached, &out));
    w.RunFrames(5);
    EXPECT_EQ(out, std::vector<std::string>{"parent-begin"}) << childFrames;
    EXPECT_FALSE(parent.Running());
    EXPECT_TRUE(parent.Failed());
    EXPECT_EQ(errors.lines, std::vector<std::string>{"Routine of 'Player' (failing::Owner) failed: boom"})
        << "logged once, by the parent that let it out";
    EXPECT_EQ(w.scheduler().Count(), 0u);

    // A routine awaited through its handle is not nested: its waiter carries on.
    errors.lines.clear();
    auto lone = w.scheduler().Start(failing::ThrowAfter(1, &reached));
    w.scheduler().Start(AwaitHandle(lone, &waiterWentOn));
    w.RunFrames(2);
    EXPECT_TRUE(lone.Failed());
    EXPECT_TRUE(waiterWentOn);
    EXPECT_EQ(errors.lines, std::vector<std::string>{"Routine failed: boom"});
  }

  World w;
  failing::Errors errors(w);
  std::vector<std::string> out;
  int reached = 0;
  auto parent = w.scheduler().Start(failing::CatchChild(&reached, &out));
  // Enough frames for the child's one-frame wait and the parent's own NextFrame after the catch.
  w.RunFrames(3);
  EXPECT_EQ(out, (std::vector<std::string>{"caught boom", "parent-went-on"}));
  EXPECT_FALSE(parent.Failed());
  EXPECT_TRUE(errors.lines.empty()) << "a failure caught by the parent is the parent's business";
}

// The faulty component sits between two healthy ones, so the test sees both that earlier ones are
// unaffected and that the pass continues beyond the failure. Updates reach 3 even when Start is
// the step that throws.
TEST(ComponentFailures, AThrowingLifecycleStepIsLoggedAndTheOthersRunOn) {
  for (const char* step : {"Start", "Update", "FixedUpdate"}) {
    World w;
    failing::Errors errors(w);
    auto& before = w.scene().CreateObject("Before").AddComponent<Counter>();
    auto& bad = w.scene().CreateObject("Bad").AddComponent<failing::Faulty>(step);
    auto& after = w.scene().CreateObject("After").AddComponent<Counter>();
    int routineFrames = 0;
    w.scheduler().Start(failing::CountFrames(&routineFrames));
    w.RunFrames(3);
    EXPECT_EQ(before.ticks, 3) << step;
    EXPECT_EQ(after.ticks, 3) << step << ": the components after it are updated";
    EXPECT_EQ(routineFrames, 3) << step << ": routines run after the updates";
    EXPECT_EQ(bad.updates, 3) << step << ": the failing component is kept";
    // Only a lower bound, since the number of calls differs by step; the log check below uses the
    // actual count, for example three equal lines when Update throws in three frames.
    EXPECT_GE(bad.throws, 1) << step;
    const std::string line = std::string(step) + " of 'Bad' (failing::Faulty) failed: bad " + step;
    EXPECT_EQ(errors.lines, std::vector<std::string>(static_cast<std::size_t>(bad.throws), line))
        << step << ": each failing call is logged";
  }
}

TEST(ComponentFailures, AThrowingOnDestroyStillRemovesTheObjectAndTheOthersDestroyedWithIt) {
  World w;
  failing::Errors errors(w);
  std::vector<std::string> log;
  auto& bad = w.scene().CreateObject("Bad");
  bad.AddComponent<failing::Faulty>("OnDestroy");
  // A token that can be asked whether the component is gone without touching the component, whose
  // reference is dead by then.
  auto alive = bad.GetComponent<failing::Faulty>()->AliveToken();
  auto& other = w.scene().CreateObject("Other");
  other.AddComponent<Recorder>(&log);
  w.RunFrames(1);
  w.scene().Destroy(&bad);
  w.scene().Destroy(&other);
  w.RunFrames(1);
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(w.scene().FindObjectOfType<failing::Faulty>(), nullptr);
  EXPECT_EQ(log.back(), "destroy") << "the next object is destroyed in the same frame";
  EXPECT_EQ(errors.lines, std::vector<std::string>{"OnDestroy of 'Bad' (failing::Faulty) failed: bad OnDestroy"});
  w.RunFrames(2);  // nothing of the removed object is touched again
}

// ---- events

TEST(Events, RaiseWithoutSubscribersIsHarmless) {
  Event<int> e;
  e.Raise(nullptr, 3);
  EXPECT_FALSE(e.HasSubscribers());
}

// The first raise calls a, which drops itself and b, so b is skipped although the raise had begun,
// and c still runs. The second raise reaches c alone. The subscriptions are declared up front
// because the handler refers to them.
TEST(Events, HandlerMayUnsubscribeItselfAndOthersWhileRaising) {
  Event<int> e;
  std::vector<std::string> calls;
  Subscription a, b, c;
  a = e.Subscribe([&](const void*, const int&) {
    calls.push_back("a");
    // The handler drops itself and then still uses a capture for b, so the event has to keep it
    // alive until it returns.
    a.Reset();
    b.Reset();  // b is skipped in this raise
  });
  b = e.Subscribe([&](const void*, const int&) { calls.push_back("b"); });
  c = e.Subscribe([&](const void*, const int&) { calls.push_back("c"); });
  e.Raise(nullptr, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
  calls.clear();
  e.Raise(nullptr, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"c"}));
}

TEST(Events, SubscriptionsDieWithTheirOwner) {
  World w;
  Event<int> e;
  int hits = 0;
  auto& obj = w.scene().CreateObject("Listener");
  auto& c = obj.AddComponent<Counter>();
  // The component's own collection holds the subscription, so the second raise, after the object
  // is destroyed, must leave hits at 1 rather than 2.
  c.subscriptions().Add(e.Subscribe([&](const void*, const int& v) { hits += v; }));
  e.Raise(nullptr, 1);
  w.scene().Destroy(&obj);
  w.RunFrames(1);
  e.Raise(nullptr, 1);
  EXPECT_EQ(hits, 1);
  EXPECT_FALSE(e.HasSubscribers());
}

// Reset runs when the event is already destroyed and must not reach into it; getting to the end is
// the whole check.
TEST(Events, SubscriptionOutlivingItsEventIsSafe) {
  Subscription s;
  {
    Event<int> e;
    s = e.Subscribe([](const void*, const int&) {});
  }
  s.Reset();
  SUCCEED();
}

// ---- formatting

TEST(Format, DotNetStyleItems) {
  struct Case {
    std::string got, want;
  };
  // The first row formats 1.2 * 3.6 = 4.32 as 4.3. A negative value that rounds to zero loses its
  // sign, "0.#" drops an empty decimal where "0.00" pads it, bool prints as True, and doubled
  // braces stand for literal ones, so the triple braces give {1}.
  const Case cases[] = {
      {Format("[Baseline] Første skøn: {0:F1} km/t ({1} samples)", 1.2 * 3.6, 5),
       "[Baseline] Første skøn: 4.3 km/t (5 samples)"},
      {Format("{0:F2}", 0.125), "0.13"},   // half away from zero on the exact value
      {Format("{0:F1}", 0.05f), "0.1"},    // float 0.05 is slightly above 0.05
      {Format("{0:F0}", -0.4), "0"},
      {Format("{0:0.#}", 2.0), "2"},
      {Format("{0:0.#}", 2.25), "2.3"},
      {Format("{0:0.00}", 3.1), "3.10"},
      {Format("{0:00}", 7), "07"},
      {Format("{0:D3}", 42), "042"},
      {Format("{0:N0}", 1234567.0), "1,234,567"},
      {Format("{0} {1} {2}", 0.1f, true, std::string("x")), "0.1 True x"},
      {Format("{{{0}}}", 1), "{1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Ties go to the even neighbour: 0.125 at two places is 12.5 hundredths and becomes 12, while
// 0.375 is 37.5 and becomes 38. Both are exact in binary and so real ties. Format differs here,
// turning 0.125 into 0.13.
TEST(Format, RoundHalfEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_DOUBLE_EQ(RoundHalfEven(0.125, 2), 0.12);
  EXPECT_DOUBLE_EQ(RoundHalfEven(0.375, 2), 0.38);
  EXPECT_DOUBLE_EQ(RoundHalfEven(1.005, 2), 1.0);  // 1.005 is below the half in binary
}

// ---- ring queue

#include "platform/core/RingQueue.h"

// Values are consecutive, so expect is both the next value to pop and the base for indexing. Round
// 1 holds 0, 1, 2 and pops 0; round 2 adds 3, 4, 5 and pops 1 to 3. Two values are carried over
// and up to five added, so the size reaches 7, beyond the 2 given at construction, and the front
// keeps moving.
TEST(RingQueue, KeepsOrderAcrossWrapAndGrowth) {
  RingQueue<int> q(2);
  int next = 0, expect = 0;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 1 + round % 5; ++i) q.push_back(next++);
    while (q.size() > 2) {
      EXPECT_EQ(q.front(), expect++);
      q.pop_front();
    }
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], expect + static_cast<int>(i));
    EXPECT_EQ(q.back(), next - 1);
  }
  q.clear();
  EXPECT_TRUE(q.empty());
  q.pop_front();  // harmless when empty
  EXPECT_EQ(q.size(), 0u);
}
