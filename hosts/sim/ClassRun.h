#pragma once
// The class competition in the simulator. Before the chapter: which server the app talks to
// (the development stub unless --server gives one), whether the network is lost (--offline),
// and joining a class (--join CODE --name NAME; the membership stays in the data folder, so
// the next runs on it are in the class). After the chapter, what the end-of-chapter dialogue
// does in the app: the run is closed and scored; a finished run is validated and queued and,
// for a pupil in a class, sent; a run left early is queued without the completion bonus and
// what waits is sent. The summary prints the package, the server's answer and the queue.
#include <optional>
#include <string>

#include "SimHost.h"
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
// The chapter's end (`finished`) or the pupil leaving it early.
void CloseRun(SimHost& host, bool finished, ClassReport& report);
void PrintClassSummary(const ClassReport& report);

}  // namespace qor::sim
