// When results leave the phone: submit, the background flush in its order, what a 401 keeps,
// the busy flag, progress snapshots of a long run, and the offer of waiting results. The stub
// server stands in where only the timing matters; the loopback server where the answers do.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GUI/GUIManager.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using qor::test::LoopbackHttpServer;
using qor::test::PumpFramesUntil;
using Answer = LoopbackHttpServer::Answer;

namespace {

// A package that passes the plausibility check: 1234.6 m in 1402 s is about 0.9 m/s. The id
// becomes the file name in the queue and started decides its place in the sending order, so these
// are the two values the tests vary.
SessionPackage Package(const std::string& id, const std::string& started, int steps = 1688) {
  SessionPackage p;
  p.session.id = id;
  p.session.started_at = started;
  p.session.ended_at = "2026-05-04T09:41:47Z";
  p.session.story_id = "qor-1807";
  p.session.difficulty = "medium";
  p.session.status = SessionBlock::Final;
  p.session.chapter = 2;
  p.activity.distance_m = 1234.6f;
  p.activity.steps = steps;
  p.activity.duration_s = 1402;
  p.score.points = 1200;
  p.client.platform = "Android 14";
  return p;
}

Answer Reply(int status, std::string body = {}) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "application/json";
  return a;
}

// The message is pasted into the JSON as it is, so it must not hold quotes or backslashes. The
// session_id is "x" whatever was posted, which means the packages leave the queue without a
// matching id in the answer.
Answer Accepted(const std::string& message) {
  return Reply(200, R"({"session_id":"x","accepted":true,"points":1200,"message":")" + message + R"("})");
}

// The stub, with every package it was given.
class RecordingStub : public IQorApi {
 public:
  // The vector is not owned. ClassSession takes the stub over, while the tests go on reading the
  // vector in the fixture.
  explicit RecordingStub(std::vector<SessionPackage>* posted) : posted_(posted) {}
  platform::Routine Join(std::string code, std::string username, JoinDone onDone) override {
    return stub_.Join(std::move(code), std::move(username), std::move(onDone));
  }
  platform::Routine GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) override {
    return stub_.GetQuizSet(std::move(storyId), haveVersion, std::move(onDone));
  }
  platform::Routine PostSession(std::optional<SessionPackage> package, SessionDone onDone) override {
    // Recorded as soon as the post is asked for, not when the answer comes, so posted shows what
    // has been started. The copy has to be taken before the package is moved on to the stub.
    if (package) posted_->push_back(*package);
    return stub_.PostSession(std::move(package), std::move(onDone));
  }

 private:
  StubQorApi stub_;  // answers after 0.8 s of game time
  std::vector<SessionPackage>* posted_;
};

// Collects what a callback reports. The call count tells "not answered yet" from "answered with
// false", which ok alone can't do.
struct Reported {
  int calls = 0;
  bool ok = false;
  std::string message;
  // The callback keeps a pointer to this object, so the object has to live until the upload or
  // flush has answered.
  QorUpload::Done Done() {
    return [this](bool o, const std::string& m) {
      ++calls;
      ok = o;
      message = m;
    };
  }
};

class QorUploadTest : public testing::Test {
 protected:
  // The base fixture answers from the stub, where time is counted in frames, so the tests can say
  // exactly when a post is still under way.
  QorUploadTest() {
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::SetApi(std::make_unique<RecordingStub>(&posted));
  }

  // Changes the saved membership only. The flush that ends a real join does not happen here, so
  // tests that need it call Flush themselves. With false the token is emptied while code and names
  // stay.
  static void Join(bool joined = true) {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = joined;
    d.code = "mp4r";
    d.participantToken = joined ? "0f1e2d3c4b5a69788796a5b4c3d2e1f0" : "";
    d.username = "Ida";
    d.className = "7.a";
  }
  // Runs the world's frames, which is what the stub's 0.8 s answer waits for. run.Wait moves the
  // clock used for the progress snapshots and for the spacing of offers.
  void Frames(double seconds) { w->RunSeconds(seconds); }
  std::vector<std::string> QueueNames() const {
    std::vector<std::string> out;
    for (const auto& p : SessionQueue::List()) out.push_back(p.filename().string());
    return out;
  }

  test::RunWorld run;
  test::TestWorld& w = run.w;
  std::vector<SessionPackage> posted;
};

// The loopback server behind the live API.
class QorUploadHttpTest : public QorUploadTest {
 protected:
  // The base constructor has already set the stub; this replaces it with the live API pointed at
  // the loopback server, and joins so that a flush is allowed to send.
  QorUploadHttpTest() {
    w->services().Emplace<platform::HttpService>(platform::HttpService::Settings{}, &w->log());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    Join();
  }
  // Real sockets take a varying time, so it pumps frames until the callback comes instead of
  // running a fixed number of seconds. It needs a fresh Reported: one that was already called
  // would end the wait at once.
  void Flush(Reported& r) {
    QorUpload::Flush(r.Done());
    EXPECT_TRUE(PumpFramesUntil(*w, [&] { return r.calls > 0; }));
  }
  std::vector<std::string> PostedIds() const {
    std::vector<std::string> ids;
    for (const auto& req : server.Requests()) {
      auto p = SessionPackageJson::Read(req.body);
      // A body that can't be read still takes its place in the list, so the order and number of
      // posts stay visible.
      ids.push_back(p ? p->session.id : "<unreadable>");
    }
    return ids;
  }

  LoopbackHttpServer server;
  const std::string sessions = "/api/v1/sessions";
};

}  // namespace

// Upload writes the package to the queue first and deletes it only after the answer, so a result
// is on the phone for as long as the post is under way.
TEST_F(QorUploadTest, ASubmitOfAJoinedPupilIsPostedAtOnceAndLeavesTheQueue) {
  Join();
  Reported r;
  QorUpload::Upload(Package("run-1", "2026-05-04T08:15:02Z"), r.Done());
  EXPECT_EQ(QueueNames(), std::vector<std::string>{"run-1.json"}) << "queued before it is sent";
  EXPECT_TRUE(QorUpload::Busy());
  ASSERT_EQ(posted.size(), 1u) << "the post starts in the same frame";
  // One second is enough for the stub, which answers after 0.8 s.
  Frames(1.0);
  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "1200 point sendt til 7.a");
  EXPECT_EQ(SessionQueue::Count(), 0);
  EXPECT_FALSE(QorUpload::Busy());
}

TEST_F(QorUploadTest, WhatUploadRefusesOrOnlyKeeps) {
  Reported invalid;
  auto tooFast = Package("run-fast", "2026-05-04T08:15:02Z");
  // 20000 m in 1402 s is over 14 m/s, about 51 km/h. The refusal comes within the Upload call,
  // before a frame has run, and the package is not stored.
  tooFast.activity.distance_m = 20000;
  Join();
  QorUpload::Upload(tooFast, invalid.Done());
  EXPECT_FALSE(invalid.ok);
  EXPECT_EQ(invalid.message.rfind("Farten ser ikke rigtig ud", 0), 0u) << invalid.message;
  EXPECT_EQ(SessionQueue::Count(), 0) << "an invalid package is not queued";
  EXPECT_TRUE(w.CountLogsStartingWith("[QOR] The result was not sent: Farten") == 1);

  // Without a class a valid package is stored but reported as not ok, because nothing was sent. It
  // differs from the invalid one above, which leaves nothing behind.
  Join(false);
  Reported kept;
  QorUpload::Upload(Package("run-2", "2026-05-04T08:15:02Z"), kept.Done());
  EXPECT_EQ(kept.calls, 1);
  EXPECT_FALSE(kept.ok);
  EXPECT_EQ(kept.message, "Resultatet er gemt. Det sendes, når du er med i en klasse.");
  EXPECT_EQ(QueueNames(), std::vector<std::string>{"run-2.json"});
  Frames(2);
  EXPECT_TRUE(posted.empty());

  Reported flushed;
  QorUpload::Flush(flushed.Done());
  EXPECT_EQ(flushed.message, "Du er ikke med i en klasse endnu.");
  EXPECT_FALSE(flushed.ok);

  Join();  // the join ends with a flush: the waiting run goes
  Reported afterJoin;
  QorUpload::Flush(afterJoin.Done());
  Frames(1);
  EXPECT_TRUE(afterJoin.ok);
  EXPECT_EQ(SessionQueue::Count(), 0);
  Reported empty;
  QorUpload::Flush(empty.Done());
  // An empty queue counts as success, while having no class does not.
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.message, "Der er ikke noget at sende.");
}

TEST_F(QorUploadTest, TheBusyFlagKeepsASecondFlushFromStarting) {
  Join();
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-a", "2026-05-04T08:15:02Z")));
  QorUpload::Flush();
  ASSERT_TRUE(QorUpload::Busy());
  // Queued after the first flush has begun, so it shows what happens to a package that arrives
  // during a post.
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-b", "2026-05-04T09:15:02Z")));
  QorUpload::Flush();  // without a callback: dropped
  Reported waiting;
  QorUpload::Flush(waiting.Done());  // with one: waits for the running flush
  EXPECT_EQ(posted.size(), 1u) << "only one post in flight";
  // The stub answers at 0.8 s. After 0.5 s the first post is still open; 0.4 s later it is done
  // and the waiting flush has had its turn.
  Frames(0.5);
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(waiting.calls, 0);
  Frames(0.4);  // the first flush has sent run-a; the waiting one starts on what is left
  // Fails only when a flush is running and run-b has not been posted, that is, when the waiting
  // one has been left behind.
  EXPECT_FALSE(QorUpload::Busy() && posted.size() == 1u) << "the waiting flush starts at once";
  Frames(1.0);
  EXPECT_EQ(waiting.calls, 1);
  ASSERT_EQ(posted.size(), 2u) << "each package posted once, never by two flushes";
  EXPECT_EQ(posted[0].session.id, "run-a");
  EXPECT_EQ(posted[1].session.id, "run-b");
  EXPECT_TRUE(waiting.ok);
  EXPECT_EQ(waiting.message, "1200 point sendt til 7.a");
  EXPECT_EQ(SessionQueue::Count(), 0);
}

TEST_F(QorUploadHttpTest, RefusedOrUnreachableKeepsThePackageQueued) {
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z")));
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-04T09:15:02Z")));
  // Only the first answer is scripted, and the request count below shows that run-2 was not tried
  // after it.
  server.ScriptOnce(sessions, Reply(503));
  Reported r;
  Flush(r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Serveren svarede ikke rigtigt. Prøver igen senere.");
  EXPECT_EQ(server.RequestCount(), 1u) << "the flush stops at a retryable failure";
  EXPECT_EQ(SessionQueue::Count(), 2);

  // Connection refused: a server that is gone.
  ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer("http://127.0.0.1:1")));
  // A bad answer and no connection have different texts for the pupil, but the effect on the queue
  // is the same: both packages stay.
  Reported offline;
  Flush(offline);
  EXPECT_FALSE(offline.ok);
  EXPECT_EQ(offline.message, "Ingen forbindelse. Resultatet sendes, når der er net igen.");
  EXPECT_EQ(SessionQueue::Count(), 2);
}

TEST_F(QorUploadHttpTest, ALaterFlushSendsTheQueueOldestFirst) {
  // Written newest first, and named against their age, so neither order could pass by chance.
  ASSERT_TRUE(SessionQueue::Enqueue(Package("a-newest", "2026-05-06T08:00:00Z")));
  ASSERT_TRUE(SessionQueue::Enqueue(Package("c-oldest", "2026-05-04T08:00:00Z")));
  ASSERT_TRUE(SessionQueue::Enqueue(Package("b-middle", "2026-05-05T08:00:00Z")));
  // Answers set with ScriptOnce are used up in the order they were given. Three different messages
  // show which of the posts the report comes from.
  server.ScriptOnce(sessions, Accepted("en"));
  server.ScriptOnce(sessions, Accepted("to"));
  server.ScriptOnce(sessions, Accepted("tre"));
  Reported r;
  Flush(r);
  EXPECT_EQ(PostedIds(), (std::vector<std::string>{"c-oldest", "b-middle", "a-newest"}));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "tre") << "a plain flush reports the last package attempted";
  EXPECT_EQ(SessionQueue::Count(), 0);
}

// A 422 and a 200 that can't be read both settle the package, so it is deleted and the flush goes
// on. A 500, 429 or 401 keeps it and stops the flush. In the first three rows ok is true because
// the second package was accepted, whatever happened to the first.
TEST_F(QorUploadHttpTest, TheServerAnswerDecidesWhatLeavesTheQueue) {
  // The 401 row has to stay last: it signs the pupil out, and any flush after it would be turned
  // away before reaching the server.
  const struct {
    const char* name;
    Answer answer;
    bool ok;
    int left;           // of the two queued
    std::size_t posts;  // the flush goes on to the second package or stops at the first
  } cases[] = {
      {"accepted", Accepted("fint"), true, 0, 2},
      {"refused for good (422)", Reply(422, R"({"error":"x"})"), true, 0, 2},
      {"unreadable answer", Reply(200, "not json"), true, 0, 2},
      {"server error", Reply(500), false, 2, 1},
      {"too many requests", Reply(429), false, 2, 1},
      {"token unknown (401)", Reply(401), false, 2, 1},
  };
  server.Script(sessions, Accepted("fint"));  // every answer after the scripted one
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows that fail leave both packages behind, so each row starts from an emptied folder.
    std::filesystem::remove_all(SessionQueue::Folder());
    // The server counts requests over the whole test, so a row looks at the difference.
    const std::size_t before = server.RequestCount();
    ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z")));
    ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-05T08:15:02Z")));
    server.ScriptOnce(sessions, c.answer);
    Reported r;
    Flush(r);
    EXPECT_EQ(SessionQueue::Count(), c.left);
    EXPECT_EQ(server.RequestCount() - before, c.posts);
    EXPECT_EQ(r.ok, c.ok) << r.message;  // the last package attempted
    std::filesystem::remove_all(SessionQueue::Folder());
  }
}

TEST_F(QorUploadHttpTest, A401KeepsEveryPackageStopsAndTheNextJoinSendsThem) {
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z")));
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-05T08:15:02Z")));
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-3", "2026-05-06T08:15:02Z")));
  // Puts the token among the remembered memberships, and the Load below confirms it. Without this
  // the later check that Load fails would prove nothing.
  ClassSession::Remember(ClassSession::Data());  // as the join did
  ASSERT_TRUE(ClassSession::Load("mp4r"));
  server.ScriptOnce(sessions, Reply(401));
  Reported r;
  Flush(r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Du er ikke logget på klassen længere. Tast koden igen.");
  EXPECT_EQ(server.RequestCount(), 1u) << "one expired token does not walk the whole queue";
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"run-1.json", "run-2.json", "run-3.json"}));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] The class does not know this phone any more (401)"), 1);
  // The dead token is gone from the membership and from the remembered one, so typing the
  // code again joins anew instead of restoring it.
  EXPECT_FALSE(ClassSession::IsJoined());
  EXPECT_FALSE(ClassSession::Load("mp4r"));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Signed out of the class: "), 1);

  // The pupil joins again (a new token); the join ends with a flush.
  server.Script(sessions, Accepted("fint"));
  Join();
  Reported again;
  Flush(again);
  EXPECT_TRUE(again.ok);
  // run-1 stands twice because the attempt that got the 401 also reached the server.
  EXPECT_EQ(PostedIds(), (std::vector<std::string>{"run-1", "run-1", "run-2", "run-3"}));
  EXPECT_EQ(SessionQueue::Count(), 0);
}

// Upload answers for its own package and a plain flush for the last one attempted. The three parts
// have the pupil's run refused while another is accepted, held up behind an older one, and
// accepted while another is held up.
TEST_F(QorUploadHttpTest, TheOutcomeReportedIsThatOfThePackageAskedAbout) {
  // A package of another run that started later waits in the queue, so the pupil's own run is
  // posted first and is not the last package attempted.
  ASSERT_TRUE(SessionQueue::Enqueue(Package("other-later", "2026-05-04T10:00:00Z")));
  // The queue goes by start time, 08:15 before 10:00, so the refusal meets the pupil's own run and
  // the acceptance meets the other one.
  server.ScriptOnce(sessions, Reply(422, R"({"error":"implausible"})"));
  server.ScriptOnce(sessions, Accepted("Godt løbet"));
  Reported own;
  QorUpload::Upload(Package("own", "2026-05-04T08:15:02Z"), own.Done());
  ASSERT_TRUE(PumpFramesUntil(*w, [&] { return own.calls > 0; }));
  EXPECT_EQ(PostedIds(), (std::vector<std::string>{"own", "other-later"}));
  EXPECT_FALSE(own.ok) << "the pupil's own run was refused, though the last one was taken";
  EXPECT_EQ(own.message, "Resultatet kunne ikke godkendes.");

  // The flush stops at an older package: the pupil's run was not sent.
  ASSERT_TRUE(SessionQueue::Enqueue(Package("older", "2026-05-01T08:00:00Z")));
  server.ScriptOnce(sessions, Reply(503));
  Reported stopped;
  // Started three days after "older", so the 503 hits that one first and this run is not tried at
  // all. Its report carries the reason the flush stopped.
  QorUpload::Upload(Package("own-2", "2026-05-04T08:15:02Z"), stopped.Done());
  ASSERT_TRUE(PumpFramesUntil(*w, [&] { return stopped.calls > 0; }));
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.message, "Serveren svarede ikke rigtigt. Prøver igen senere.");
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"older.json", "own-2.json"}));

  // Sent, with another one still waiting behind a failure.
  std::filesystem::remove_all(SessionQueue::Folder());
  ASSERT_TRUE(SessionQueue::Enqueue(Package("later", "2026-05-09T08:00:00Z")));
  server.ScriptOnce(sessions, Accepted("Godt løbet"));
  server.ScriptOnce(sessions, Reply(503));
  Reported sent;
  QorUpload::Upload(Package("own-3", "2026-05-04T08:15:02Z"), sent.Done());
  ASSERT_TRUE(PumpFramesUntil(*w, [&] { return sent.calls > 0; }));
  EXPECT_TRUE(sent.ok);
  // The server's message comes first, followed by the number still in the queue. The 503 for the
  // other package does not turn the result into a failure.
  EXPECT_EQ(sent.message, "Godt løbet (1 venter stadig)");
}

// ---- Progress snapshots -----------------------------------------------------------------

class QorUploadProgressTest : public QorUploadTest {
 protected:
  // Joined and with a run under way, both of which a snapshot needs. The clock is not started
  // here, since the tests decide when its 120 s begin.
  QorUploadProgressTest() {
    Join();
    QorRun::Begin("qor-1807", 1, 0);
    QorRun::SetTotals(100, 140, 60);
  }
  // Real time runs on in one frame (as when the phone sleeps), then a second of frames lets
  // the stub answer.
  void Wait(double seconds) {
    // The clock has to move before the frames run, or no frame would see that the time is up.
    run.Wait(seconds);
    Frames(1.0);
  }
};

// A tick sends only when two things hold: 120 s have passed and the distance differs from that of
// the last snapshot. The snapshot goes through the queue like a result, but with the status
// InProgress.
TEST_F(QorUploadProgressTest, EveryTwoMinutesOfRealTimeASnapshotGoesWhenTheDistanceChanged) {
  QorUpload::StartProgressClock();
  // With the second of frames in Wait this is at most 119 s, still short of the limit; the next
  // Wait(2) passes it.
  Wait(118);
  EXPECT_TRUE(posted.empty()) << "not before 120 s";
  Wait(2);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].session.status, SessionBlock::InProgress);
  EXPECT_EQ(posted[0].session.id, QorRun::SessionId());
  EXPECT_FLOAT_EQ(posted[0].activity.distance_m, 100);
  EXPECT_TRUE(w.Logged("[QOR] Progress queued -- 100 m, " + std::to_string(posted[0].score.points) +
                       " points so far."));
  EXPECT_EQ(SessionQueue::Count(), 0) << "sent and deleted";

  Wait(120);
  EXPECT_EQ(posted.size(), 1u) << "the distance did not change";
  QorRun::SetTotals(350.5f, 490, 300);
  Wait(120);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_FLOAT_EQ(posted[1].activity.distance_m, 350.5f);

  // A new run stops the old clock; its own starts with StartProgressClock.
  QorRun::Begin("qor-1807", 2, 0);
  QorRun::SetTotals(10, 14, 20);
  Wait(130);
  EXPECT_EQ(posted.size(), 2u);
  QorUpload::StartProgressClock();
  Wait(121);
  EXPECT_EQ(posted.size(), 3u);
  QorRun::End(false);
  // The distance changes after the end, so an unchanged distance can't be the reason that nothing
  // is sent.
  QorRun::SetTotals(99, 14, 20);
  Wait(121);
  EXPECT_EQ(posted.size(), 3u) << "no run, no snapshot";
}

TEST_F(QorUploadProgressTest, AChallengeEndSendsASnapshotAndNothingGoesWithoutRunOrClass) {
  QorRun::NoteChallenge("SpeedUp", true);
  QorUpload::SendProgress();
  Frames(1.0);
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].challenges.size(), 1u);
  EXPECT_EQ(posted[0].challenges[0].type, "SpeedUp");

  // The snapshot moved the clock's distance: the next tick sends only after a change.
  QorUpload::StartProgressClock();
  // SendProgress itself does not ask whether the distance changed: it is still 100 m, and a second
  // snapshot goes. The clock's next tick does ask, and stays quiet.
  QorUpload::SendProgress();
  Frames(1.0);
  Wait(120);
  EXPECT_EQ(posted.size(), 2u) << "the challenge's snapshot counts for the clock";

  QorRun::SetTotals(100000, 140, 60);  // implausible speed
  QorUpload::SendProgress();
  Frames(1.0);
  EXPECT_EQ(posted.size(), 2u);
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Progress not sent: Farten ser ikke rigtig ud"), 1);

  // A plausible distance again, so the two calls below are stopped by what they are meant to test:
  // the first has a run but no class, the second a class but no run.
  QorRun::SetTotals(200, 280, 120);
  Join(false);
  QorUpload::SendProgress();
  QorRun::End(false);
  Join();
  QorUpload::SendProgress();
  Frames(1.0);
  EXPECT_EQ(posted.size(), 2u);
  // A snapshot without a class is dropped, not kept for later as a finished result is.
  EXPECT_EQ(SessionQueue::Count(), 0);
}

// ---- Offers -----------------------------------------------------------------------------

class QorUploadOfferTest : public QorUploadTest {
 protected:
  // Replaces the three prompt functions: one asks and tells whether it could, one shows a notice,
  // and one tells whether another prompt is open. It starts on a calm screen with one package
  // waiting, so an offer made without further setup leads to a question.
  QorUploadOfferTest() {
    gui = &w->scene().CreateObject("GUIManager").AddComponent<GUIManager>();
    gui->currentGUIState = GUIState::MainMenu;
    QorUpload::SetPrompts({[this](const std::string& title, const std::string& text, std::function<void(bool)> answer) {
                             if (!canAsk) return false;
                             asked.push_back(title + "|" + text);
                             onAnswer = std::move(answer);
                             return true;
                           },
                           [this](const std::string& title, const std::string& text) {
                             notices.push_back(title + "|" + text);
                           },
                           [this] { return promptOpen; }});
    Join();
    EXPECT_TRUE(SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z")));
  }
  // The callback is taken out and cleared before it is called, so that a new question asked during
  // the call is not wiped afterwards. Clearing is needed as well, because a moved-from
  // std::function is not sure to be empty. In this class the name hides the server's Answer type.
  void Answer(bool yes) {
    ASSERT_TRUE(onAnswer);
    auto a = std::move(onAnswer);
    onAnswer = nullptr;
    a(yes);
  }

  GUIManager* gui = nullptr;
  bool canAsk = true, promptOpen = false;
  std::vector<std::string> asked, notices;
  std::function<void(bool)> onAnswer;
};

// The delay is 3 s: nothing at 2.9 s, the question at 3.1 s. The result of a send from an offer is
// shown to the pupil as a notice and also logged.
TEST_F(QorUploadOfferTest, TheOfferAsksAfterItsDelayAndSendsOnYes) {
  QorUpload::OfferPending("app-start", 3);
  Frames(2.9);
  EXPECT_TRUE(asked.empty());
  Frames(0.2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Resultat venter|Du har et løb, der ikke er sendt til klassekonkurrencen endnu.\n\nVil du sende det nu?");
  EXPECT_TRUE(w.Logged("[QOR] 1 result(s) waiting on the phone (app-start) -- asking."));
  EXPECT_TRUE(posted.empty()) << "nothing goes before the answer";
  Answer(true);
  Frames(1.0);
  EXPECT_EQ(SessionQueue::Count(), 0);
  EXPECT_EQ(notices, std::vector<std::string>{"Sendt|1200 point sendt til 7.a"});
  EXPECT_TRUE(w.Logged("[QOR] Sent from the offer (app-start): 1200 point sendt til 7.a"));

  // After a send from an offer the next one is not held back, and several runs are plural.
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-05T08:15:02Z")));
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-3", "2026-05-06T08:15:02Z")));
  // No clock time is added between the two offers. The text now gives the number of runs and says
  // "dem" instead of "det".
  QorUpload::OfferPending("min-klasse", 0.5);
  Frames(0.6);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], "Resultat venter|Du har 2 løb, der ikke er sendt til klassekonkurrencen endnu.\n\nVil du sende dem nu?");
}

// The start offer comes after 3 s and the one on return after 1 s, which is why the checks stand
// just before and just after those times.
TEST_F(QorUploadOfferTest, TheBootedRunnerOffersAtStartAndOnEachReturnToTheApp) {
  QorRunnerBoot::Boot();
  EXPECT_NE(w->scene().Find(QorRunner::ObjectName), nullptr);
  Frames(2.9);
  EXPECT_TRUE(asked.empty());
  Frames(0.3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(w.Logged("[QOR] 1 result(s) waiting on the phone (app-start) -- asking."));
  Answer(false);
  run.Wait(121);  // past the spacing of offers for the same count

  w->SetFocus(false);
  Frames(3);
  EXPECT_EQ(asked.size(), 1u) << "losing focus offers nothing";
  w->SetFocus(true);
  Frames(0.9);
  EXPECT_EQ(asked.size(), 1u);
  Frames(0.3);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(w.Logged("[QOR] 1 result(s) waiting on the phone (foreground) -- asking."));
  Answer(false);
  // Back again within 120 s with the same count: not asked again.
  w->SetFocus(false);
  w->SetFocus(true);
  // Longer than the 1 s delay of a return offer, so the question would have come by now if the
  // spacing did not hold it back.
  Frames(2);
  EXPECT_EQ(asked.size(), 2u);
}

// The spacing belongs to the number of waiting results. One more result lifts it at once, and
// otherwise it ends after 120 s on the clock that run.Wait moves.
TEST_F(QorUploadOfferTest, NoIsRememberedForTwoMinutesForTheSameCount) {
  QorUpload::OfferPending("min-klasse", 0.5);
  Frames(0.6);
  ASSERT_EQ(asked.size(), 1u);
  Answer(false);
  Frames(1.0);
  EXPECT_EQ(SessionQueue::Count(), 1) << "no: nothing sent";

  QorUpload::OfferPending("min-klasse", 0.5);
  Frames(60);
  EXPECT_EQ(asked.size(), 1u) << "same count within 120 s";
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-05T08:15:02Z")));
  QorUpload::OfferPending("min-klasse", 0.5);
  Frames(0.6);
  ASSERT_EQ(asked.size(), 2u) << "a new count is asked about";
  Answer(false);
  run.Wait(121);
  QorUpload::OfferPending("min-klasse", 0.5);
  Frames(0.6);
  EXPECT_EQ(asked.size(), 3u) << "the same count again after 120 s";
}

TEST_F(QorUploadOfferTest, TheOfferWaitsForACalmScreenAndStaysOutOfTheWay) {
  gui->currentGUIState = GUIState::Playmode;
  QorUpload::OfferPending("back-from-play", 1.5);
  // Within the thirty seconds an offer waits for a calm screen, so it is still alive when the
  // chapter selection appears.
  Frames(20);
  EXPECT_TRUE(asked.empty());
  gui->currentGUIState = GUIState::ChapterSelect;
  Frames(1.1);
  EXPECT_EQ(asked.size(), 1u) << "asked once the chapter selection shows";
  Answer(false);

  // Thirty seconds without a calm screen: it gives up silently.
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-05T08:15:02Z")));
  // Two results wait now and the last question was about one, so the spacing can't explain the
  // silence that follows.
  gui->currentGUIState = GUIState::Timeline;
  QorUpload::OfferPending("foreground", 1);
  // The 1 s delay and the thirty seconds of waiting make 31 s, so the offer is over before the
  // calm screen comes.
  Frames(32);
  gui->currentGUIState = GUIState::Options;
  Frames(5);
  EXPECT_EQ(asked.size(), 1u);

  // Another runtime prompt open counts as not calm.
  promptOpen = true;
  // The offer that gave up was never asked, so it does not start the spacing for two results. The
  // screen is still Options, which leaves the open prompt as the only thing in the way.
  QorUpload::OfferPending("foreground", 1);
  Frames(5);
  EXPECT_EQ(asked.size(), 1u);
  promptOpen = false;
  Frames(1.1);
  EXPECT_EQ(asked.size(), 2u);
  Answer(false);
  // Moves past the spacing, so the offers below are turned down for their own reasons.
  run.Wait(121);

  // Not while a run is active, a flush runs, or the pupil is in no class.
  QorRun::Begin("qor-1807", 1, 0);
  // Each obstacle is there when its offer is made. The run has ended and the class is joined again
  // right after, so an offer that was merely put off could still ask.
  QorUpload::OfferPending("foreground", 0);
  QorRun::End(false);
  Join(false);
  QorUpload::OfferPending("foreground", 0);
  Join();
  QorUpload::Flush();
  ASSERT_TRUE(QorUpload::Busy());
  QorUpload::OfferPending("foreground", 0);
  // Two packages at 0.8 s each take 1.6 s, so the flush is through and the queue is empty for the
  // last check.
  Frames(2);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(SessionQueue::Count(), 0);
  QorUpload::OfferPending("foreground", 0);
  EXPECT_EQ(asked.size(), 2u) << "nothing waits";
}

// When the prompt function returns false the results are sent without a question, and no notice
// follows either.
TEST_F(QorUploadOfferTest, APromptThatCannotBeShownSendsSilently) {
  canAsk = false;
  QorUpload::OfferPending("app-start", 0);
  EXPECT_TRUE(asked.empty());
  Frames(1.0);
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(SessionQueue::Count(), 0);
  EXPECT_TRUE(notices.empty());
}

// Only the listed menus and the options let an offer through. Play, another prompt, the splash
// screen and no state at all hold it back.
TEST_F(QorUploadOfferTest, CalmScreensAreTheMenusAndTheOptions) {
  const struct {
    GUIState state;
    bool calm;
  } cases[] = {{GUIState::MainMenu, true},  {GUIState::ChapterSelect, true}, {GUIState::Options, true},
               {GUIState::Playmode, false}, {GUIState::Prompt, false},       {GUIState::SplashScreen, false},
               {GUIState::NoState, false}};
  for (const auto& c : cases) {
    gui->currentGUIState = c.state;
    EXPECT_EQ(QorUpload::CalmScreen(), c.calm) << static_cast<int>(c.state);
  }
  w->scene().Destroy(&gui->gameObject());
  // A frame is run so that the destruction can take effect. From here on gui points to a destroyed
  // component and must not be used.
  w->RunFrames(1);
  EXPECT_FALSE(QorUpload::CalmScreen()) << "no screen state to read";
}
