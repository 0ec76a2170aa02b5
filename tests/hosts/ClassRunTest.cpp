// qor-sim and the class competition: a pupil joins on the command line and the chapter's
// final package reaches a real HTTP server on the loopback address; without a network the
// package waits in the queue and the next run sends it; a server that fails keeps it queued.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"
#include "support/SimProcess.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/SessionPackageJson.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::LoopbackHttpServer;
using Answer = LoopbackHttpServer::Answer;

// The join answer hands out this token. Posts() expects it in the Authorization header of each
// session post, and the first test checks that it stays out of the printed output.
constexpr const char* kToken = "c0ffee00c0ffee00c0ffee00c0ffee00";

Answer Json(int status, std::string body) { return Answer::Json(status, std::move(body)); }

// Runs the simulator against a scripted server on this machine. Runs in one test share the data
// folder, so the class membership and the queue of unsent packages carry over from one run to the
// next, and the order of the runs matters.
class ClassRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(qor::test::SimBinary())) GTEST_SKIP() << "qor-sim is not built";
    // The class and school named here come back in the "Joined ..." line that the tests look for.
    // Both answers are set before any run; a test can replace one later, as the failing-server
    // test does with a 503.
    server.Script("/api/v1/join",
                  Json(200, std::string(R"({"participant_id":41,"participant_token":")") + kToken +
                                R"(","accepted_username":"Ida","class":{"name":"7.a","school":"Kløverdalskolen"},)"
                                R"("event":{"name":"Løbeugen","ends_at":"2026-12-31T22:59:59Z"}})"));
    server.Script("/api/v1/sessions", Json(200, R"({"session_id":"x","accepted":true,"points":1,"message":"Modtaget af 7.a"})"));
  }
  void TearDown() override { fs::remove_all(data); }

  // Adds the shared data folder but no server address. Tests append Server() themselves, which
  // leaves them free to run with another address or with none.
  std::string Sim(const std::string& args, int expectedExit = 0) {
    std::string out;
    EXPECT_EQ(qor::test::RunSim(args + " --quiet --data " + data.string(), out), expectedExit) << args << "\n" << out;
    return out;
  }
  std::string Server() const { return " --server " + server.BaseUrl(); }

  // The session posts the server received, as packages.
  std::vector<qor::SessionPackage> Posts() const {
    // Returns the session posts since the start of the test, not just those of the last run, so
    // counts taken from it add up across runs. A body that can't be parsed fails the test and is
    // left out of the list.
    std::vector<qor::SessionPackage> out;
    for (const auto& r : server.Requests()) {
      if (r.path != "/api/v1/sessions") continue;
      EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kToken);
      auto p = qor::SessionPackageJson::Read(r.body);
      EXPECT_TRUE(p) << r.body;
      if (p) out.push_back(*p);
    }
    return out;
  }
  static int Finals(const std::vector<qor::SessionPackage>& posts) {
    int n = 0;
    for (const auto& p : posts) n += p.session.status == "final";
    return n;
  }

  LoopbackHttpServer server;
  fs::path data = qor::test::MakeTempFolder("class-run");
};

}  // namespace

TEST_F(ClassRunTest, AJoinedPupilsChapterPostsOneFinalPackageAndPrintsTheAnswer) {
  const std::string out = Sim("--story 1 --chapter 1 --join MP4R --name Ida" + Server());
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/api/v1/join");
  // The code typed as MP4R is expected in lower case in the request, while the name keeps its
  // capital letter.
  EXPECT_EQ(requests.front().body, R"({"code":"mp4r","username":"Ida"})");
  EXPECT_TRUE(Has(out, "Joined 7.a at Kløverdalskolen as Ida.")) << out;

  const auto posts = Posts();
  // Has to be an ASSERT: with no posts at all, the call to back() below would be undefined
  // behaviour.
  ASSERT_EQ(Finals(posts), 1) << out;
  const auto& last = posts.back();
  EXPECT_EQ(last.session.status, "final") << "the final package comes last";
  EXPECT_TRUE(last.session.chapter_completed);
  EXPECT_EQ(last.session.story_id, "qor-1807");
  EXPECT_EQ(last.session.chapter, 1);
  EXPECT_GT(last.activity.distance_m, 100);
  EXPECT_TRUE(Has(out, "  Package: {\"session\":{\"id\":\"" + last.session.id + "\"")) << out;
  EXPECT_TRUE(Has(out, "  Sent: Modtaget af 7.a")) << out;
  EXPECT_TRUE(Has(out, "  Queue: 0 waiting")) << out;
  EXPECT_FALSE(Has(out, kToken)) << "the token is never printed";

  // The next run on the same data folder is still in the class: no new join.
  const std::size_t before = server.RequestCount();
  const std::string again = Sim("--story 1 --chapter 1 --seconds 40 --join MP4R --name Ida" + Server());
  EXPECT_TRUE(Has(again, "Already in the class 7.a; no new join.")) << again;
  // Starts at the request count taken before this run, because the join of the first run is still
  // at the front of the list.
  for (std::size_t i = before; i < server.Requests().size(); ++i) EXPECT_NE(server.Requests()[i].path, "/api/v1/join");
  // The finished run gave one final package and this run, cut off at 40 s, adds the second.
  EXPECT_EQ(Finals(Posts()), 2) << "the run left early is sent as a final package too";
}

TEST_F(ClassRunTest, WithoutANetworkTheRunWaitsInTheQueueAndTheNextRunSendsIt) {
  // The pupil joins while the server can be reached, and the membership stays in the data folder
  // for the two runs below, which pass no --join. The posts counted afterwards are the baseline
  // for the offline run.
  Sim("--story 1 --chapter 1 --seconds 30 --join MP4R --name Ida" + Server());
  const std::size_t sent = Posts().size();

  const std::string offline = Sim("--story 1 --chapter 1 --seconds 60 --offline" + Server());
  EXPECT_EQ(Posts().size(), sent) << "nothing reached the server";
  EXPECT_TRUE(Has(offline, "Ingen forbindelse. Resultatet sendes, når der er net igen.")) << offline;
  EXPECT_TRUE(Has(offline, "  Queue: 1 waiting")) << offline;
  const auto at = offline.find("  Package: ");
  ASSERT_NE(at, std::string::npos);
  // The label "  Package: " is 11 characters long, so the JSON starts at at + 11 and runs to the
  // end of the line. With the label at 100 and the line break at 400, this takes 289 characters
  // from 111.
  const auto waiting = qor::SessionPackageJson::Read(offline.substr(at + 11, offline.find('\n', at) - at - 11));
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(waiting->session.chapter_completed) << "left early";

  const std::string online = Sim("--story 1 --chapter 1 --seconds 30" + Server());
  EXPECT_TRUE(Has(online, "  Queue: 0 waiting")) << online;
  bool arrived = false;
  // Compares session ids because the online run posts packages of its own; a higher count alone
  // wouldn't show that the waiting one arrived.
  for (const auto& p : Posts()) arrived |= p.session.id == waiting->session.id && p.session.status == "final";
  EXPECT_TRUE(arrived) << "the waiting package was sent by the next run";
}

TEST_F(ClassRunTest, AFailingServerOrNoneAtAllKeepsThePackageQueued) {
  // Joins and sends its package while the server still answers 200, so the queue counts below
  // start from an empty queue.
  Sim("--story 1 --chapter 1 --seconds 30 --join MP4R --name Ida" + Server());
  server.Script("/api/v1/sessions", Json(503, R"({"error":"maintenance"})"));
  const std::string failing = Sim("--story 1 --chapter 1 --seconds 30" + Server());
  EXPECT_TRUE(Has(failing, "Serveren svarede ikke rigtigt. Prøver igen senere.")) << failing;
  EXPECT_TRUE(Has(failing, "  Queue: 1 waiting")) << failing;

  const std::string closed = "http://127.0.0.1:" + std::to_string(qor::test::ClosedPort());
  const std::string down = Sim("--story 1 --chapter 1 --seconds 30 --server " + closed);
  EXPECT_TRUE(Has(down, "Ingen forbindelse. Resultatet sendes, når der er net igen.")) << down;
  // The package refused with 503 is still waiting and this run adds its own, which makes two.
  // Neither kind of failure may drop a package.
  EXPECT_TRUE(Has(down, "  Queue: 2 waiting")) << down;
}

TEST_F(ClassRunTest, WithoutAServerTheStubAnswersAndSaysSo) {
  const std::string out = Sim("--story 1 --chapter 1 --seconds 30 --join tx8n --name Bo");
  EXPECT_TRUE(Has(out, "Joined 5.b at Tjørnevangskolen as Bo.")) << out;
  EXPECT_TRUE(Has(out, "  Sent: ")) << out;
  // The fixture's server is running during this test too, but its address was not passed on, so it
  // must have seen no request.
  EXPECT_EQ(server.RequestCount(), 0u);

  std::string help;
  EXPECT_EQ(qor::test::RunSim("--help", help), 0);
  EXPECT_TRUE(Has(help, "Without it the development stub answers")) << help;

  std::string errors;
  EXPECT_NE(qor::test::RunSim("--name Bo", errors, qor::test::SimOutput::Both), 0) << "--name needs --join";
  EXPECT_TRUE(Has(errors, "--join")) << errors;
}
