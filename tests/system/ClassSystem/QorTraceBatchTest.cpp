// The trace's batches against a real server on the loopback address: the 30 s batch and the
// end batch byte for byte, what a taken batch removes (by entry number, not by count), what a
// failed one keeps, and which requests carry the participant token.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/HttpService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using nlohmann::json;
using qor::test::LoopbackHttpServer;
using qor::test::PumpFramesUntil;
using Answer = LoopbackHttpServer::Answer;

namespace {

constexpr const char* kToken = "77aa77aa77aa77aa77aa77aa77aa77aa";
constexpr const char* kPath = "/api/v1/debug/trace";

// A delay holds the answer back, so a test can act while the batch is still in flight.
Answer Status(int status, double delay = 0) {
  Answer a;
  a.status = status;
  a.delaySeconds = delay;
  return a;
}

// One second of walking, so the metres are also the speed in m/s: Step(1.5f) gives 1.5 for both
// speed and challenge_speed in the batch.
TrackingData Step(float metres) {
  TrackingData d;
  d.Distance = metres;
  d.ChallengeDistance = metres;
  d.TimeDuration = 1;
  d.CruisingSpeed = 1.2f;
  return d;
}

// Runs the trace over real HTTP to a server in the test, while the 30 s interval passes in
// simulated time. Tests either begin a run with QorRun, which starts the trace along with it, or
// call QorTrace directly to leave the run out.
class QorTraceBatchTest : public testing::Test {
 protected:
  explicit QorTraceBatchTest(bool tls = false, bool trustTestCa = true) : server(tls) {
    platform::HttpService::Settings settings;
    if (tls && trustTestCa) settings.extraCaFile = qor::test::TestCertificates::Get().caFile;
    http = &w->services().Emplace<platform::HttpService>(std::move(settings), &w->log());
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    server.Script(kPath, Status(200));
  }
  static void Join() {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.code = "tx8n";
    d.username = "Bo";
    d.participantToken = kToken;
  }
  // Requests to other paths are left out, so other calls of the API cannot disturb the count.
  std::vector<LoopbackHttpServer::Request> Batches() const {
    std::vector<LoopbackHttpServer::Request> out;
    for (const auto& r : server.Requests())
      if (r.path == kPath) out.push_back(r);
    return out;
  }
  bool WaitForBatches(std::size_t n) {
    // The server has the request before the client has handled the answer. Waiting for Sending to
    // end as well means the buffers, status and log are settled when the checks read them.
    return PumpFramesUntil(*w, [&] { return Batches().size() >= n && !QorTrace::Sending(); }, 20);
  }
  // One frame per simulated second, each with a sample, for `seconds`.
  void Walk(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      // The sample comes before the wait, so sample n, counted from 0, is stamped n seconds after
      // the start.
      QorTrace::Sample(Step(1.5f));
      run.Wait(1.0);
    }
  }
  int Warnings(const std::string& prefix) const { return w.CountLogsStartingWith(prefix); }

  LoopbackHttpServer server;  // outlives the world
  test::RunWorld run;
  test::TestWorld& w = run.w;
  platform::HttpService* http = nullptr;
};

class QorTraceTlsTest : public QorTraceBatchTest {
 protected:
  QorTraceTlsTest() : QorTraceBatchTest(true, true) {}
};

// The same TLS server, but its certificate authority is not made known to the client.
class QorTraceUntrustedTlsTest : public QorTraceBatchTest {
 protected:
  QorTraceUntrustedTlsTest() : QorTraceBatchTest(true, false) {}
};

}  // namespace

TEST_F(QorTraceBatchTest, ABatchGoesEveryThirtySecondsAndTheEndBatchFollowsByteForByte) {
  Join();
  QorRun::Begin("qor-1807", 1, 0);
  const std::string id = QorRun::SessionId();
  Walk(29);
  EXPECT_TRUE(Batches().empty()) << "nothing before 30 s";
  // The 30th wait brings the clock to 30 s and builds the batch from the samples stamped 0 to 29.
  // The next sample, stamped 30, comes too late for it and opens the end batch below.
  Walk(2);
  ASSERT_TRUE(WaitForBatches(1));
  const auto first = Batches()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(first.Header("User-Agent"), HttpQorApi::UserAgent);
  const json b1 = json::parse(first.body);
  EXPECT_EQ(b1["seq"], 1);
  EXPECT_EQ(b1["final"], false);
  EXPECT_EQ(b1["samples"].size(), 30u);
  EXPECT_EQ(QorTrace::SamplesHeld(), 1u) << "the 31st sample, taken after the batch was built, stays";
  EXPECT_EQ(QorTrace::EventsHeld(), 0u) << "the begin note went";
  EXPECT_TRUE(std::regex_match(QorTrace::Status(), std::regex("log: 1 målinger, 0 linjer venter · sendt "
                                                              "\\d\\d:\\d\\d:\\d\\d \\(#1\\)")))
      << QorTrace::Status();

  QorRun::End(false);
  ASSERT_TRUE(WaitForBatches(2));
  const json b2 = json::parse(Batches()[1].body);
  EXPECT_EQ(b2["seq"], 2);
  EXPECT_EQ(b2["final"], true);
  EXPECT_EQ(b2["samples"].size(), 1u);
  EXPECT_EQ(b2["samples"][0][0], 30);
  EXPECT_EQ(QorTrace::SamplesHeld() + QorTrace::EventsHeld(), 0u);

  // No run: the loop sends nothing more.
  run.Wait(31);
  w->RunFrames(3);
  EXPECT_EQ(Batches().size(), 2u);
}

TEST_F(QorTraceBatchTest, TheEndBatchIsPostedByteForByte) {
  Join();
  QorRun::Begin("qor-1807", 1, 0);
  const std::string id = QorRun::SessionId();
  Walk(3);
  // Three steps of 1.5 m make 4.5 m in 3 s, so the run's totals and those the trace sums up agree.
  // Without the completion bonus the base is 4.5 / 10 = 0.45, which rounds to 0 points.
  QorRun::SetTotals(4.5f, 6, 3);
  QorRun::End(false);
  ASSERT_TRUE(WaitForBatches(1));
  // Compared as text and not as parsed JSON, so the order of keys and the number format count too:
  // 3 must not become 3.0. The three waits account for the 3 s between started_at and sent_at, and
  // from sample to sample total_m grows by 1.5.
  const std::string expected =
      R"({"session_id":")" + id + R"(","seq":1,"final":true,"sent_at":"2026-05-04T08:15:05Z",)"
      R"("started_at":"2026-05-04T08:15:02Z","story_id":"qor-1807","difficulty":"easy","class_code":"tx8n",)"
      R"("username":"Bo","app_version":"1.0","platform":"Android 14","device":"Unknown device",)"
      R"("totals":{"trace_m":4.5,"trace_s":3,"run_m":4.5,"run_s":3},)"
      R"("fields":["t","dt","m","total_m","speed","cruising","challenge_speed","paused","s1","s2","s3","s4","s5"],)"
      R"("speedmode":4,"net":"wifi","samples":[[0,1,1.5,1.5,1.5,1.2,1.5,0,0,0,0,0,0],)"
      R"([1,1,1.5,3,1.5,1.2,1.5,0,0,0,0,0,0],[2,1,1.5,4.5,1.5,1.2,1.5,0,0,0,0,0,0]],)"
      R"("events":[[0,"begin","qor-1807 difficulty 0"],)"
      R"([3,"end","completed=False base=0.45 factor=1.0 points=0 distance=4.5 duration=3"]],)"
      R"("log":[]})";
  EXPECT_EQ(Batches()[0].body, expected);
}

TEST_F(QorTraceBatchTest, AnEmptyEndStillPostsAFinalBatch) {
  Join();
  QorTrace::Begin("s-1", "qor-1943", 2);
  // Exactly 30 samples, so the first batch empties the buffers and the end has just its own note
  // to send.
  Walk(30);
  ASSERT_TRUE(WaitForBatches(1));
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(2));
  const json b = json::parse(Batches()[1].body);
  EXPECT_EQ(b["final"], true);
  EXPECT_EQ(b["seq"], 2);
  EXPECT_TRUE(b["samples"].empty());
  EXPECT_TRUE(b["log"].empty());
  ASSERT_EQ(b["events"].size(), 1u);
  EXPECT_EQ(b["events"][0][2], "no package");
}

TEST_F(QorTraceBatchTest, ATakenBatchRemovesWhatItCarriedNotAsManyAsItCarried) {
  Join();
  server.Script(kPath, Status(200, 0.5));
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(31);
  ASSERT_TRUE(PumpFramesUntil(*w, [&] { return QorTrace::Sending(); }, 5));
  // While the batch is on its way the cap pushes every carried sample out and new ones fill
  // the buffer: a removal by count would now drop the newest unsent samples.
  for (std::size_t i = 0; i < QorTrace::MaxBuffered; ++i) QorTrace::Sample(Step(0.5f));
  ASSERT_TRUE(WaitForBatches(1));
  // All carried samples are gone already. Taking the first 30 away by count would leave 30 fewer
  // than MaxBuffered, and those samples would reach no batch.
  EXPECT_EQ(QorTrace::SamplesHeld(), QorTrace::MaxBuffered) << "none of the new samples went";
  EXPECT_EQ(QorTrace::EventsHeld(), 0u);

  // A new run that begins while a batch of the old one is on its way keeps its own entries.
  Walk(30);
  ASSERT_TRUE(PumpFramesUntil(*w, [&] { return QorTrace::Sending(); }, 5));
  QorTrace::Begin("s-2", "qor-1943", 1);
  QorTrace::Sample(Step(1));
  // The answer for s-1 arrives when the buffers belong to s-2, and must remove nothing from them.
  ASSERT_TRUE(WaitForBatches(2));
  EXPECT_EQ(QorTrace::SamplesHeld(), 1u);
  EXPECT_EQ(QorTrace::EventsHeld(), 1u) << "the new begin note stays";
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(3));
  const json b = json::parse(Batches()[2].body);
  EXPECT_EQ(b["session_id"], "s-2");
  EXPECT_EQ(b["seq"], 1) << "a new run counts its batches anew";
  EXPECT_EQ(b["samples"].size(), 1u);
  EXPECT_EQ(b["events"][0][1], "begin");
}

TEST_F(QorTraceBatchTest, AFailedBatchIsKeptNotedAndSentWithTheNext) {
  Join();
  server.ScriptOnce(kPath, Status(503));
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(31);
  ASSERT_TRUE(WaitForBatches(1));
  EXPECT_TRUE(QorTrace::Status().ends_with(" · fejl 503")) << QorTrace::Status();
  EXPECT_EQ(Warnings("[QOR] Trace batch 1 not sent (503, ) via wifi. Kept for the next one."), 1);
  Walk(30);
  ASSERT_TRUE(WaitForBatches(2));
  const json b1 = json::parse(Batches()[0].body);
  const json b = json::parse(Batches()[1].body);
  // The failed try used up number 1; the repeat goes under a new number.
  EXPECT_EQ(b["seq"], 2);
  ASSERT_EQ(b1["samples"].size(), 30u);
  // Kept loose, since how many new samples join the kept ones depends on the moment the second
  // batch is built.
  ASSERT_GT(b["samples"].size(), 50u) << "the failed batch's samples and the new ones";
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(b["samples"][i], b1["samples"][i]) << i;
  ASSERT_EQ(b["events"].size(), 2u);
  EXPECT_EQ(b["events"][0][1], "begin");
  EXPECT_EQ(b["events"][1][1], "netfail");
  EXPECT_EQ(b["events"][1][2], "#1 via wifi: 503");
  EXPECT_EQ(QorTrace::Status().find("fejl"), std::string::npos) << "a sent batch clears the error";
}

TEST_F(QorTraceBatchTest, AnHourWithoutNetworkKeepsTheNewestSamplesForTheFirstBatchThatGoes) {
  Join();
  http->SetOffline(true);
  QorTrace::Begin("s-1", "qor-1807", 0);
  // 3600 samples, more than the buffer holds, with an attempt about every 30 s: some 120 failures,
  // each using up a batch number.
  Walk(60 * 60);
  EXPECT_EQ(QorTrace::SamplesHeld(), QorTrace::MaxBuffered);
  const int failed = QorTrace::LastSeq();
  EXPECT_GE(failed, 100) << "a failed batch about every 30 s";
  // 0 stands where an HTTP status would, as no answer came.
  EXPECT_TRUE(QorTrace::Status().ends_with(" · fejl 0")) << QorTrace::Status();
  http->SetOffline(false);
  Walk(40);
  ASSERT_TRUE(WaitForBatches(1));
  const json b = json::parse(Batches()[0].body);
  EXPECT_EQ(b["seq"], failed + 1) << "consecutive batch numbers";
  ASSERT_EQ(b["samples"].size(), QorTrace::MaxBuffered);
  const int newest = b["samples"].back()[0];
  // One sample a second means the stamps run without a gap, so the first must be MaxBuffered - 1
  // below the last if the oldest were dropped.
  EXPECT_EQ(b["samples"][0][0], newest - static_cast<int>(QorTrace::MaxBuffered) + 1) << "the oldest went first";
  EXPECT_EQ(b["events"].size(), static_cast<std::size_t>(failed + 1)) << "the begin note and every failure";
  EXPECT_EQ(b["events"][1][2], "#1 via wifi: offline: the network is off");
}

TEST_F(QorTraceBatchTest, PlainHttpNeverCarriesTheToken) {
  Join();
  QorTrace::Begin("s-1", "qor-1807", 0);
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(1));
  EXPECT_FALSE(Batches()[0].HasHeader("Authorization"));
  EXPECT_EQ(Batches()[0].body.find(kToken), std::string::npos);
}

TEST_F(QorTraceBatchTest, APupilOutsideAClassPostsNothingUnlessThePhoneIsADebugPhone) {
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(31);
  QorTrace::End(std::nullopt);
  // Gives a batch time to leave, since an empty list right after End would prove little.
  w->RunFrames(30);
  EXPECT_TRUE(Batches().empty());

  QorTrace::MarkDebugDevice();
  // The mark is set before s-2 begins and is enough by itself; with no class joined the username
  // goes out empty.
  QorTrace::Begin("s-2", "qor-1807", 0);
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(1));
  EXPECT_EQ(json::parse(Batches()[0].body)["username"], "");
}

TEST_F(QorTraceBatchTest, WithTheDevelopmentStubNothingIsPosted) {
  Join();
  ClassSession::SetApi(std::make_unique<StubQorApi>());
  // No address means no posting, even for a joined pupil.
  EXPECT_EQ(QorTrace::Endpoint(), "");
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(31);
  QorTrace::End(std::nullopt);
  w->RunFrames(30);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(QorTraceTlsTest, VerifiedHttpsToTheApisOriginCarriesTheToken) {
  Join();
  EXPECT_EQ(QorTrace::Endpoint(), server.Url(kPath));
  QorTrace::Begin("s-1", "qor-1807", 0);
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(1));
  // The same calls over plain HTTP leave this header out, so the scheme decides.
  EXPECT_EQ(Batches()[0].Header("Authorization"), std::string("Bearer ") + kToken);
}

TEST_F(QorTraceUntrustedTlsTest, ACertificateThatDoesNotVerifyGetsNothingAndTheBatchStays) {
  Join();
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(31);
  // WaitForBatches would time out here, as the server gets no request; the trace's own batch
  // number tells that a try was made.
  ASSERT_TRUE(PumpFramesUntil(*w, [&] { return QorTrace::LastSeq() == 1 && !QorTrace::Sending(); }, 20));
  EXPECT_TRUE(Batches().empty()) << "no request got through the handshake";
  // The 30 samples of the failed batch and the one taken after it.
  EXPECT_EQ(QorTrace::SamplesHeld(), 31u);
  EXPECT_EQ(Warnings("[QOR] Trace batch 1 not sent (0, "), 1);
}

TEST_F(QorTraceBatchTest, TheEndBatchWaitsForTheOneInFlightAndCarriesNothingTwice) {
  Join();
  server.Script(kPath, Status(200, 0.2));
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(30);
  // The batch built at 30 s is on its way and holds the begin note and 30 samples; what comes from
  // here on belongs to the end batch.
  ASSERT_TRUE(QorTrace::Sending());
  QorTrace::Sample(Step(3));
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(2));
  const auto batches = Batches();
  ASSERT_EQ(batches.size(), 2u);
  const json first = json::parse(batches[0].body), last = json::parse(batches[1].body);
  EXPECT_EQ(first["seq"], 1);
  EXPECT_EQ(last["seq"], 2);
  EXPECT_EQ(last["final"], true);
  EXPECT_EQ(first["samples"].size(), 30u);
  ASSERT_EQ(last["samples"].size(), 1u) << "only what the first did not carry";
  EXPECT_EQ(last["samples"][0][2], 3);
  EXPECT_EQ(last["events"].size(), 1u);
}

TEST_F(QorTraceBatchTest, WhatAFailedEndBatchLeftGoesWithFlushNowOrIsDroppedByTheNextRun) {
  Join();
  server.ScriptOnce(kPath, Status(500));
  QorTrace::Begin("s-1", "qor-1807", 0);
  Walk(3);
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(1));
  EXPECT_EQ(QorTrace::SamplesHeld(), 3u);
  EXPECT_EQ(QorTrace::EventsHeld(), 3u) << "begin, end and the failure";
  // The run has ended, so no loop will try again; a flush sends the rest, and as an ordinary
  // batch, not a final one.
  QorTrace::FlushNow();
  ASSERT_TRUE(WaitForBatches(2));
  const json b = json::parse(Batches()[1].body);
  EXPECT_EQ(b["final"], false);
  EXPECT_EQ(b["samples"].size(), 3u);
  EXPECT_EQ(QorTrace::SamplesHeld() + QorTrace::EventsHeld(), 0u);
  QorTrace::FlushNow();
  w->RunFrames(10);
  EXPECT_EQ(Batches().size(), 2u) << "nothing buffered: nothing sent";

  server.ScriptOnce(kPath, Status(500));
  QorTrace::Begin("s-2", "qor-1807", 0);
  Walk(2);
  QorTrace::End(std::nullopt);
  ASSERT_TRUE(WaitForBatches(3));
  QorTrace::Begin("s-3", "qor-1943", 0);
  // The two samples that s-2 could not send are gone; the one event is s-3's begin note.
  EXPECT_EQ(QorTrace::SamplesHeld(), 0u);
  EXPECT_EQ(QorTrace::EventsHeld(), 1u);
}
