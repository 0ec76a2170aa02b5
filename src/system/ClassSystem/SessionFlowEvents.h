#pragma once
// What the chapter-end flow did with a run, as typed events: the run was ended and kept in the
// queue (or why it was not), and the class server answered the send that followed. Hosts and
// tests listen here for the package and the answer the pupil read on the last card, instead of
// reading log lines. Only the flow raises them; the signals live in the world.
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "system/ClassSystem/SessionPackage.h"

namespace qor {

struct RunKeptEventArgs {
  std::optional<SessionPackage> package;  // the ended run's package; none when it could not be built
  bool completed = false;                 // the chapter's end, not left early
  std::optional<std::string> notKept;     // the Danish message when it is not in the queue
};

struct RunSentEventArgs {
  bool ok = false;
  std::string message;  // the Danish answer, as the pupil reads it
};

class SessionFlowEvents {
 public:
  template <class Args>
  using Sink = platform::EventSink<Args>;

  static Sink<RunKeptEventArgs> RunKept() { return Sink<RunKeptEventArgs>(S().runKept); }
  static Sink<RunSentEventArgs> RunSent() { return Sink<RunSentEventArgs>(S().runSent); }

 private:
  friend struct SessionFlowRaise;  // the flow's side, in QorSessionFlow.cpp

  struct Signals {
    platform::Event<RunKeptEventArgs> runKept;
    platform::Event<RunSentEventArgs> runSent;
  };
  static Signals& S();
};

}  // namespace qor
