// The quiz set refresh against the loopback server through the live API: the six-hour rule
// per story, no request without a class, the busy flag, and what each answer does to the cache.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "platform/net/HttpService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/UtcClock.h"
#include "system/QuizSystem/QorQuizSync.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizFixtures.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using qor::test::Dtos;
using qor::test::LoopbackHttpServer;
using qor::test::PumpFramesUntil;
using Answer = LoopbackHttpServer::Answer;
using namespace std::chrono_literals;

namespace {

const UtcClock::Time kMorning = UtcClock::Parse("2026-05-04T08:00:00Z").value();
const std::string kQuizSets = "/api/v1/quiz-sets";

Answer Reply(int status, std::string body = {}, double delaySeconds = 0) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "application/json";
  a.delaySeconds = delaySeconds;
  return a;
}

std::string SetJson(const std::string& storyId, int version, int questions = 6) {
  return QorApiJson::Write(
      test::Set(storyId, version, Dtos("v" + std::to_string(version) + "-", questions, "story", {1})));
}

class QorQuizSyncTest : public testing::Test {
 protected:
  QorQuizSyncTest() {
    UtcClock::SetStartup(kMorning);
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    w->services().Emplace<platform::HttpService>(platform::HttpService::Settings{}, &w->log());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    Join(true);
    server.Script(kQuizSets, Reply(204));
  }
  static void Join(bool joined) {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = joined;
    d.participantToken = joined ? "0f1e2d3c4b5a69788796a5b4c3d2e1f0" : "";
  }
  // The UTC clock moves on by `hours` (real time is left alone).
  static void Later(double hours) {
    static double total = 0;
    total += hours;
    UtcClock::SetStartup(kMorning + std::chrono::duration_cast<UtcClock::Time::duration>(
                                        std::chrono::duration<double, std::ratio<3600>>(total)));
  }
  // Refreshes the story and waits for the refresh to end.
  void RefreshAndWait(const std::string& storyId) {
    QorQuizSync::RefreshIfStale(storyId);
    EXPECT_TRUE(PumpFramesUntil(*w, [] { return !QorQuizSync::Busy(); }));
  }
  std::size_t Requests() const { return server.Requests().size(); }

  test::TestWorld w;
  LoopbackHttpServer server;
};

}  // namespace

TEST_F(QorQuizSyncTest, AStoryIsCheckedAtMostOnceInSixHoursEvenWhenTheCheckFailed) {
  server.Script(kQuizSets, Reply(500, "{}"));
  RefreshAndWait("qor-1807");
  ASSERT_EQ(Requests(), 1u);
  Later(5.99);
  RefreshAndWait("qor-1807");
  EXPECT_EQ(Requests(), 1u) << "a failed check was tried again within six hours";
  RefreshAndWait("qor-1943");
  EXPECT_EQ(Requests(), 2u) << "each story has its own six hours";
  Later(0.02);
  RefreshAndWait("qor-1807");
  EXPECT_EQ(Requests(), 3u);
  EXPECT_EQ(server.Requests()[0].query, "story_id=qor-1807&have_version=0");
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer 0f1e2d3c4b5a69788796a5b4c3d2e1f0");
}

TEST_F(QorQuizSyncTest, NothingIsAskedWithoutAClassOrAStory) {
  Join(false);
  RefreshAndWait("qor-1807");
  RefreshAndWait("");
  EXPECT_EQ(Requests(), 0u);
  Join(true);
  RefreshAndWait("qor-1807");
  EXPECT_EQ(Requests(), 1u) << "a refresh skipped without a class must not count as a check";
}

TEST_F(QorQuizSyncTest, WhileARefreshRunsNoOtherStarts) {
  server.Script(kQuizSets, Reply(204, "", 0.5));
  QorQuizSync::RefreshIfStale("qor-1807");
  EXPECT_TRUE(QorQuizSync::Busy());
  QorQuizSync::RefreshIfStale("qor-1943");
  ASSERT_TRUE(PumpFramesUntil(*w, [] { return !QorQuizSync::Busy(); }));
  EXPECT_EQ(Requests(), 1u);
  RefreshAndWait("qor-1943");
  EXPECT_EQ(Requests(), 2u) << "the story refused while busy was marked as checked";
}

TEST_F(QorQuizSyncTest, EachAnswerDoesWhatItSaysToTheCache) {
  const struct {
    const char* what;
    Answer answer;
    int versionAfter;  // the cached version afterwards (2 before)
    std::string line;
  } rows[] = {
      {"a newer set", Reply(200, SetJson("qor-1807", 7)), 7, "[QOR] Quiz: stored version 7 for qor-1807."},
      {"current", Reply(204), 2, "[QOR] Quiz: version 2 for qor-1807 is current."},
      {"no set", Reply(404, "{}"), 2,
       "[QOR] Quiz: no new questions this time (server answered 404). The existing set is used."},
      {"server fault", Reply(500, "{}"), 2,
       "[QOR] Quiz: no new questions this time (server answered 500). The existing set is used."},
      {"an empty set", Reply(200, R"({"story_id":"qor-1807","version":8,"questions":[]})"), 2,
       "[QOR] Quiz: no new questions this time (empty set). The existing set is used."},
      {"another story's set", Reply(200, SetJson("qor-1943", 9)), 2,
       "[QOR] Quiz: the server answered with the set of qor-1943 when qor-1807 was asked for; it was not stored."},
      {"too few usable", Reply(200, SetJson("qor-1807", 9, 3)), 2,
       "[QOR] Quiz: the set for qor-1807 has too few usable questions and was not stored."},
      {"an older set", Reply(200, SetJson("qor-1807", 1)), 2,
       "[QOR] Quiz: the server sent version 1 for qor-1807, older than the cached version 2; the cached set is kept."},
  };
  for (const auto& r : rows) {
    test::TestWorld fresh;  // a new app run: nothing checked yet
    fresh->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    fresh->services().Emplace<platform::HttpService>(platform::HttpService::Settings{}, &fresh->log());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    Join(true);
    ASSERT_TRUE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 2, Dtos("v2-", 6, "story", {1}))));
    server.Script(kQuizSets, r.answer);
    const std::size_t before = Requests();
    QorQuizSync::RefreshIfStale("qor-1807");
    ASSERT_TRUE(PumpFramesUntil(*fresh, [] { return !QorQuizSync::Busy(); })) << r.what;
    ASSERT_EQ(Requests(), before + 1) << r.what;
    EXPECT_EQ(server.Requests().back().query, "story_id=qor-1807&have_version=2") << r.what;
    EXPECT_EQ(QuizCatalog::CachedVersion("qor-1807"), r.versionAfter) << r.what;
    EXPECT_TRUE(fresh.Logged(r.line)) << r.what << ": " << r.line;
  }
}

TEST_F(QorQuizSyncTest, NoServerKeepsTheCache) {
  ClassSession::SetApi(
      std::make_unique<HttpQorApi>(HttpQorApi::ForServer("http://127.0.0.1:" + std::to_string(test::ClosedPort()))));
  ASSERT_TRUE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 4, Dtos("q", 6, "story", {1}))));
  RefreshAndWait("qor-1807");
  EXPECT_TRUE(w.Logged("[QOR] Quiz: no new questions this time (no connection). The existing set is used."));
  EXPECT_EQ(QuizCatalog::CachedVersion("qor-1807"), 4);
}
