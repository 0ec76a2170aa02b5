#include "ClassRun.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/net/HttpService.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/ClassMenuController.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionFlowEvents.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/SessionQueue.h"

namespace qor::sim {

using namespace platform;

namespace {

// Longer than any request may take (the API's time-out), in real time.
constexpr double kMaxWaitS = 30;

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Runs frames until `done` holds, at most kMaxWaitS of real time; the answers of the network
// arrive in real time while the simulated clock runs ahead.
bool FramesUntil(World& w, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kMaxWaitS);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    w.Frame(1.0f / SimHost::kFps);
    if (HttpService::For(w).InFlight() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// The pupil types the code and the name into the class tile of the options screen and
// presses its button, as in the app: a remembered membership of the code comes back without
// a request, anything else is joined anew.
void Join(World& w, const ClassOptions& o, ClassReport& report) {
  auto& tile = w.scene().CreateObject("OptionsClassTile").AddComponent<ClassMenuController>();
  w.RunFrames(1);  // the tile is shown
  if (tile.state() == ClassMenuController::State::Joined) tile.OnButton();  // another class: leave it
  tile.OnButton();                                                         // "Indtast klassekode"
  tile.SetCodeText(o.joinCode);
  tile.SetNameText(o.name);
  tile.OnButton();  // "Send"
  const bool answered = FramesUntil(w, [&] { return tile.state() != ClassMenuController::State::Sending; });
  if (!answered)
    report.join = "The join got no answer.";
  else if (tile.state() == ClassMenuController::State::Joined)
    report.join = Format("Joined {0} at {1} as {2}.", ClassSession::ClassName(), ClassSession::SchoolName(),
                         ClassSession::Username());
  else
    report.join = "The join failed: " + tile.view().statusText;
  if (tile.state() != ClassMenuController::State::Joined) w.log().Warning("[QOR] " + report.join);
  w.scene().Destroy(&tile.gameObject());
}

}  // namespace

void SetUpClass(SimHost& host, const ClassOptions& o, ClassReport& report) {
  auto& w = host.world();
  if (o.server.empty())
    ClassSession::UseStub();
  else
    ClassSession::UseServer(o.server);
  if (o.offline) {
    HttpService::For(w).SetOffline(true);
    w.log().Info("[QOR] Offline: every request fails as without a network.");
  }
  if (!o.joinCode.empty()) {
    const bool same = ClassSession::IsJoined() && ClassSession::Code() == HttpQorApi::NormaliseCode(o.joinCode);
    if (same)
      report.join = "Already in the class " + ClassSession::ClassName() + "; no new join.";
    else
      Join(w, o, report);
  }
  report.joined = ClassSession::IsJoined();
  report.className = ClassSession::ClassName();
}

RunWatch::RunWatch(ClassReport& report) {
  kept_ = SessionFlowEvents::RunKept().Subscribe([&report](const void*, const RunKeptEventArgs& e) {
    report.package = e.package;
    report.notKept = e.notKept;
    report.sent = false;
    report.ok = false;
    report.answer.clear();
    if (!e.notKept && e.completed && !ClassSession::IsJoined())
      report.answer = "Not in a class: the run waits in the queue until the pupil joins one.";
  });
  sent_ = SessionFlowEvents::RunSent().Subscribe([&report](const void*, const RunSentEventArgs& e) {
    report.sent = ClassSession::IsJoined();
    report.ok = e.ok;
    report.answer = e.message;
  });
}

void WaitForSending(SimHost& host, ClassReport& report) {
  auto& w = host.world();
  const bool waits = report.package && !report.notKept && ClassSession::IsJoined();
  if (waits && !FramesUntil(w, [&] { return !report.answer.empty(); })) {
    report.sent = true;
    report.ok = false;
    report.answer = "No answer in time; the run waits in the queue.";
  }
  // The run's last trace batch is on its way too; it goes before the app ends.
  FramesUntil(w, [] { return !QorTrace::Sending() && !QorUpload::Busy(); });
}

void PrintClassSummary(const ClassReport& r) {
  Print("Class:");
  if (!r.join.empty()) Print("  " + r.join);
  Print(r.joined ? "  In the class " + r.className + "." : "  Not in a class.");
  if (r.package) {
    Print("  Package: " + SessionPackageJson::Write(*r.package));
  }
  if (r.notKept) Print("  Not kept: " + *r.notKept);
  if (!r.answer.empty()) Print(std::string(r.sent ? (r.ok ? "  Sent: " : "  Not sent: ") : "  ") + r.answer);
  const auto files = SessionQueue::List();
  Print(Format("  Queue: {0} waiting", files.size()));
  for (const auto& path : files) {
    const auto queued = SessionQueue::Take(path);
    if (!queued)
      Print("    " + path.filename().string() + " (unreadable)");
    else
      Print(Format("    {0} {1} {2} started {3}", queued->package.session.id, queued->package.session.status,
                   queued->package.session.story_id, queued->package.session.started_at));
  }
}

}  // namespace qor::sim
