// Session posts are committed in groups. A post the database refuses fails alone: the other
// posts of its group are stored and answered as accepted, the refused one is answered as a
// temporary failure (the phone keeps it), and once the database takes it again it is stored.
//
// The refusal is the database's own: a trigger on the runs table raises for one session id.
// To put that post into a group with others, the writers are held up behind a lock from
// outside while the posts queue.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <pqxx/pqxx>
#include <regex>

#include "PgStore.h"
#include "ServerFixture.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using namespace qor::test;

namespace {

constexpr const char* kJson = "application/json";
const std::string kRefused = "0badbad0-0000-4000-8000-000000000000";

std::string IdOf(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "6a7b8c9d-0000-4000-8000-%012d", n);
  return id;
}

// A lock that holds up every writer of runs while it is held, and the trigger that refuses
// kRefused; in SQLite or in PostgreSQL.
class Database {
 public:
  explicit Database(const TestDatabase& db) {
    if (db.isFile()) {
      EXPECT_EQ(sqlite3_open(db.location.c_str(), &sqlite_), SQLITE_OK);
      Sqlite("CREATE TRIGGER refuse_one BEFORE INSERT ON runs WHEN NEW.session_id = '" + kRefused +
             "' BEGIN SELECT RAISE(ABORT, 'refused for the test'); END;");
    } else {
      pg_ = std::make_unique<pqxx::connection>(db.location);
      pqxx::nontransaction w(*pg_);
      w.exec("CREATE FUNCTION refuse_one() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.session_id = '" +
             kRefused + "' THEN RAISE EXCEPTION 'refused for the test'; END IF; RETURN NEW; END $$");
      w.exec("CREATE TRIGGER refuse_one BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION refuse_one()");
    }
  }
  ~Database() {
    if (sqlite_) sqlite3_close(sqlite_);
  }
  void Hold() {
    if (sqlite_) return Sqlite("BEGIN IMMEDIATE");
    lock_ = std::make_unique<pqxx::work>(*pg_);
    lock_->exec("LOCK TABLE runs IN SHARE ROW EXCLUSIVE MODE");
  }
  void Release() {
    if (sqlite_) return Sqlite("ROLLBACK");
    lock_->abort();
    lock_.reset();
  }
  void DropTrigger() {
    if (sqlite_) return Sqlite("DROP TRIGGER refuse_one");
    pqxx::nontransaction w(*pg_);
    w.exec("DROP TRIGGER refuse_one ON runs");
  }
  // The writers that each take a group of their own at once.
  int writers() const { return sqlite_ ? 1 : server::PgStore::kWriters; }

 private:
  void Sqlite(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  sqlite3* sqlite_ = nullptr;
  std::unique_ptr<pqxx::connection> pg_;
  std::unique_ptr<pqxx::work> lock_;
};

TEST_F(ServerTest, APostTheDatabaseRefusesFailsAloneAndTheRestOfItsGroupIsStored) {
  Database database(db);
  constexpr int kOthers = 8;
  const int openers = database.writers();
  const int pupils = openers + kOthers + 1;
  std::vector<std::string> tokens;
  for (int i = 0; i < pupils; ++i) {
    auto c = Raw();
    const auto r = c.Post("/api/v1/join", R"({"code":"mp4r","username":"E"})", kJson);
    ASSERT_TRUE(r && r->status == 200);
    tokens.push_back(QorApiJson::ReadJoinResponse(r->body)->participant_token);
  }
  std::vector<int> status(static_cast<std::size_t>(pupils), 0);
  std::vector<std::string> body(static_cast<std::size_t>(pupils));
  auto post = [&](int i) {
    return std::thread([&, i] {
      auto c = Raw();
      const std::string id = i == pupils - 1 ? kRefused : IdOf(i);
      const auto r = c.Post("/api/v1/sessions", {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}},
                            SessionPackageJson::Write(FinalPackage(id)), kJson);
      status[static_cast<std::size_t>(i)] = r ? r->status : -1;
      body[static_cast<std::size_t>(i)] = r ? r->body : "";
    });
  };
  database.Hold();
  std::vector<std::thread> threads;
  // First one post for each writer: each takes it and waits at the lock. The rest queue
  // meanwhile and go as one group when a writer is free again, the refused post last.
  // (SQLite's writer waits at most RunningServer::kBusyTimeoutMs for the lock, so it is short.)
  for (int i = 0; i < openers; ++i) threads.push_back(post(i));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  for (int i = openers; i < pupils - 1; ++i) threads.push_back(post(i));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  threads.push_back(post(pupils - 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  database.Release();
  for (auto& t : threads) t.join();

  for (int i = 0; i < pupils - 1; ++i) {
    EXPECT_EQ(status[static_cast<std::size_t>(i)], 200) << i << ": " << body[static_cast<std::size_t>(i)];
    const auto answer = QorApiJson::ReadSessionResponse(body[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(answer) << i;
    EXPECT_TRUE(answer->accepted) << i;
    EXPECT_EQ(answer->points, kFinalPackagePoints) << i;
  }
  EXPECT_EQ(status.back(), 503) << "a temporary failure: the phone sends it again";
  // The refused post shared its group with others (the writer says so as it retries them one by one).
  const std::string log = server.logText();
  std::smatch group;
  ASSERT_TRUE(std::regex_search(log, group, std::regex(R"(failed alone \(one of a group of (\d+)\): .*refused for the test)")))
      << log;
  EXPECT_GT(std::stoi(group[1]), 1) << log;

  auto rows = server.store().Leaderboard(classId, nullptr);
  int runs = 0;
  for (const auto& r : rows) runs += r.runs;
  EXPECT_EQ(runs, pupils - 1) << "every other post of the group is stored, and only once";

  database.DropTrigger();
  auto c = Raw();
  const auto again = c.Post("/api/v1/sessions", {{"Authorization", "Bearer " + tokens.back()}},
                            SessionPackageJson::Write(FinalPackage(kRefused)), kJson);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
  runs = 0;
  for (const auto& r : server.store().Leaderboard(classId, nullptr)) runs += r.runs;
  EXPECT_EQ(runs, pupils);
}

// The committing writer leaves the WAL to a checkpointer of its own: posts reach the database
// file itself while the server runs, though far fewer pages were written than the writer would
// wait for. The file is read as it is on disk (immutable: without its WAL).
TEST_F(ServerTest, CommittedPostsReachTheSqliteFileBesideTheWriter) {
  if (!db.isFile()) GTEST_SKIP() << "SQLite's WAL";
  auto c = Raw();
  const auto join = c.Post("/api/v1/join", R"({"code":"mp4r","username":"E"})", kJson);
  ASSERT_TRUE(join && join->status == 200);
  const std::string token = QorApiJson::ReadJoinResponse(join->body)->participant_token;
  constexpr int kPosts = 5;
  for (int i = 0; i < kPosts; ++i) {
    const auto r = c.Post("/api/v1/sessions", {{"Authorization", "Bearer " + token}},
                          SessionPackageJson::Write(FinalPackage(IdOf(100 + i))), kJson);
    ASSERT_TRUE(r && r->status == 200);
  }
  auto runsInTheFile = [&] {
    sqlite3* file = nullptr;
    int runs = -1;
    if (sqlite3_open_v2(("file:" + db.location + "?immutable=1").c_str(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) == SQLITE_OK)
      sqlite3_exec(
          file, "SELECT COUNT(*) FROM runs",
          [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
          },
          &runs, nullptr);
    sqlite3_close(file);
    return runs;
  };
  int runs = runsInTheFile();
  for (int i = 0; i < 500 && runs != kPosts; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    runs = runsInTheFile();
  }
  EXPECT_EQ(runs, kPosts) << "the database file has every committed run, not only the WAL";
}

}  // namespace
