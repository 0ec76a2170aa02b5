#pragma once
// The class competition in the simulator. Before the chapter: which server the app talks to
// (the development stub unless --server gives one), whether the network is lost (--offline),
// and joining a class (--join CODE --name NAME; the membership stays in the data folder, so
// the next runs on it are in the class). The chapter's end and leaving early go through the
// app's own session flow; a RunWatch listens to what the flow did with the run (its package,
// whether it was queued, the server's answer), and the summary prints that and the queue.
#include <optional>
#include <string>

#include "SimHost.h"
#include "platform/core/Event.h"
#include "system/ClassSystem/SessionPackage.h"

namespace qor::sim {

struct ClassOptions {
  std::string server;    // the server's address ("http://127.0.0.1:8080"); empty: the stub
  std::string joinCode;  // join this class before the chapter; empty: no join
  std::string name;      // the name to run under
  bool offline = false;  // every request fails as without a network
};

struct ClassReport {
  std::string join;  // how the join went; empty without --join
  bool joined = false;
  std::string className;
  std::optional<SessionPackage> package;
  std::optional<std::string> notKept;  // why the run was not queued
  bool sent = false;                   // a send was tried
  bool ok = false;
  std::string answer;  // the server's answer, or why nothing was sent
};

// After the start sequence: chooses the server and the network, and joins when asked. A join
// that fails is reported; the chapter is played all the same, and its run waits in the queue.
void SetUpClass(SimHost& host, const ClassOptions& options, ClassReport& report);
// Fills the report from the session flow's events while it lives.
class RunWatch {
 public:
  explicit RunWatch(ClassReport& report);

 private:
  platform::Subscription kept_, sent_;
};

// After the flow: waits (in real time, at most a bounded while) for the sends still on their
// way and the run's last trace batch, so the report has the server's answer.
void WaitForSending(SimHost& host, ClassReport& report);
void PrintClassSummary(const ClassReport& report);

}  // namespace qor::sim
