/*
 * Keeps the competition's data in PostgreSQL and brings the schema up to date when the store is
 * opened. Run posts go through Submit into a queue, from which writer threads with connections of
 * their own commit several at a time and then wake the callers. The other reads and changes hand a
 * lambda to Transact, which borrows a pooled connection, runs the lambda in one transaction and
 * turns exceptions into false. Results count only after a successful commit; what a lambda filled
 * in before a failure is dropped.
 */
#include "PgStore.h"

#include <future>
#include <pqxx/pqxx>
#include <unordered_map>

#include "ServerTime.h"

namespace qor::server {

namespace {

// Entry i takes a database from version i to i + 1. A change of schema is a new entry at the end:
// a database that has already passed an entry does not run it again, so editing an old one would
// leave existing databases different from new ones.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE teachers(
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_ms BIGINT NOT NULL);
CREATE TABLE teacher_sessions(
  token_hash TEXT PRIMARY KEY,
  teacher_id BIGINT NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,
  csrf TEXT NOT NULL,
  expires_ms BIGINT NOT NULL);
CREATE TABLE classes(
  id BIGSERIAL PRIMARY KEY,
  teacher_id BIGINT NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  school TEXT NOT NULL,
  event_name TEXT NOT NULL,
  ends_at TEXT NOT NULL,
  closed BOOLEAN NOT NULL DEFAULT FALSE,
  created_ms BIGINT NOT NULL);
CREATE TABLE participants(
  id BIGSERIAL PRIMARY KEY,
  class_id BIGINT NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  username TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  revoked BOOLEAN NOT NULL DEFAULT FALSE,
  joined_ms BIGINT NOT NULL);
CREATE INDEX participants_class ON participants(class_id, username);
CREATE TABLE runs(
  session_id TEXT PRIMARY KEY,
  participant_id BIGINT NOT NULL REFERENCES participants(id) ON DELETE CASCADE,
  final BOOLEAN NOT NULL,
  story_id TEXT NOT NULL,
  chapter INTEGER NOT NULL,
  completed BOOLEAN NOT NULL,
  difficulty TEXT NOT NULL,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  distance_m DOUBLE PRECISION NOT NULL,
  duration_s INTEGER NOT NULL,
  steps INTEGER NOT NULL,
  challenges_won INTEGER NOT NULL,
  challenges INTEGER NOT NULL,
  quiz_correct INTEGER NOT NULL,
  quiz_total INTEGER NOT NULL,
  points INTEGER NOT NULL,
  received_ms BIGINT NOT NULL,
  package TEXT NOT NULL);
CREATE INDEX runs_participant ON runs(participant_id, final);
CREATE TABLE quiz_sets(
  story_id TEXT NOT NULL,
  version INTEGER NOT NULL,
  json TEXT NOT NULL,
  published_ms BIGINT NOT NULL,
  PRIMARY KEY(story_id, version));
CREATE TABLE traces(
  session_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  final BOOLEAN NOT NULL,
  participant_id BIGINT REFERENCES participants(id) ON DELETE CASCADE,
  received_ms BIGINT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY(session_id, seq));
CREATE TABLE join_attempts(
  id BIGSERIAL PRIMARY KEY,
  address TEXT NOT NULL,
  code TEXT NOT NULL,
  ok BOOLEAN NOT NULL,
  at_ms BIGINT NOT NULL);
CREATE INDEX join_attempts_address ON join_attempts(address, at_ms);
CREATE INDEX join_attempts_code ON join_attempts(code, at_ms);
CREATE INDEX join_attempts_at ON join_attempts(at_ms);
)sql",
    // The leaderboard reads only the index: with the points and distance in it, a class of
    // 10,000 runs is summed without touching the rows (which hold the package text).
    R"sql(
CREATE INDEX runs_board ON runs(participant_id, final, points, distance_m);
DROP INDEX runs_participant;
)sql",
};
// Adding a migration without raising kSchemaVersion, or the reverse, stops the build here; Open
// uses the constant as its loop bound over the array.
static_assert(std::size(kMigrations) == PgStore::kSchemaVersion);

// The column order is the one ReadClass reads by index. The text ends after the table and a space,
// so callers append their WHERE directly. The pupil count leaves out revoked pupils.
const std::string kClassColumns =
    "SELECT c.id, c.teacher_id, c.code, c.name, c.school, c.event_name, c.ends_at, c.closed, c.created_ms, "
    "(SELECT COUNT(*) FROM participants p WHERE p.class_id = c.id AND NOT p.revoked) FROM classes c ";

// Stops before FROM, so a caller can add columns of its own: Export appends the username, which
// becomes column 18 after the columns 0 to 17 that ReadRun takes.
const std::string kRunColumns =
    "SELECT r.session_id, r.final, r.story_id, r.chapter, r.completed, r.difficulty, r.started_at, r.ended_at, "
    "r.distance_m, r.duration_s, r.steps, r.challenges_won, r.challenges, r.quiz_correct, r.quiz_total, r.points, "
    "r.received_ms, r.package ";

ClassRecord ReadClass(const pqxx::row& r) {
  return ClassRecord{r[0].as<std::int64_t>(), r[1].as<std::int64_t>(), r[2].as<std::string>(),
                     r[3].as<std::string>(),  r[4].as<std::string>(),  r[5].as<std::string>(),
                     r[6].as<std::string>(),  r[7].as<bool>(),         r[8].as<std::int64_t>(),
                     r[9].as<int>()};
}

// Reads by position, so a column put into the middle of kRunColumns shifts the indexes here and
// the one in Export.
RunRecord ReadRun(const pqxx::row& row) {
  RunRecord r;
  r.sessionId = row[0].as<std::string>();
  r.final = row[1].as<bool>();
  r.storyId = row[2].as<std::string>();
  r.chapter = row[3].as<int>();
  r.completed = row[4].as<bool>();
  r.difficulty = row[5].as<std::string>();
  r.startedAt = row[6].as<std::string>();
  r.endedAt = row[7].as<std::string>();
  r.distanceM = row[8].as<double>();
  r.durationS = row[9].as<int>();
  r.steps = row[10].as<int>();
  r.challengesWon = row[11].as<int>();
  r.challenges = row[12].as<int>();
  r.quizCorrect = row[13].as<int>();
  r.quizTotal = row[14].as<int>();
  r.points = row[15].as<int>();
  r.receivedMs = row[16].as<std::int64_t>();
  r.packageJson = row[17].as<std::string>();
  return r;
}

// Callers that do not care about the reason pass a null pointer.
void SetStatus(StoreStatus* out, StoreStatus s) {
  if (out) *out = s;
}

// Failure is tested first: an empty result after a failed transaction says nothing about whether
// the row exists.
template <class T>
StoreStatus Found(bool ok, const T& found) {
  return !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound;
}

}  // namespace

// A connection with the statements it has prepared: each text is parsed and planned once per
// connection, then only executed.
struct PgStore::Connection {
  explicit Connection(const std::string& url) : c(url) {}
  // The whole SQL text is the key, so values must go in as parameters; a value written into the
  // text would prepare and keep another statement for each value. The first text is named q0, the
  // next q1. The returned reference stays valid when the map grows, because an unordered_map does
  // not move its elements.
  const std::string& Prepared(const std::string& sql) {
    auto it = names.find(sql);
    if (it == names.end()) {
      const std::string name = "q" + std::to_string(names.size());
      // Prepared before it is entered in the map, so a text the server rejects is not remembered
      // as ready.
      c.prepare(name, sql);
      it = names.emplace(sql, name).first;
    }
    return it->second;
  }
  pqxx::connection c;
  std::unordered_map<std::string, std::string> names;
};

class PgStore::Tx {
 public:
  // Constructing the pqxx::work begins the transaction. If the Tx is destroyed without Commit, as
  // when a lambda throws, the work rolls back.
  explicit Tx(Connection& c) : connection_(c), work_(c.c) {}
  template <class... A>
  pqxx::result Exec(const std::string& sql, A&&... args) {
    return work_.exec_prepared(connection_.Prepared(sql), std::forward<A>(args)...);
  }
  void Commit() { work_.commit(); }

 private:
  Connection& connection_;
  pqxx::work work_;
};

// Connects, migrates, fills the pool and starts the writers. Any exception on the way ends as
// nullptr with its text in `error`.
std::unique_ptr<PgStore> PgStore::Open(const std::string& url, ErrorSink onError, std::string* error,
                                       int connections, int writers) {
  std::unique_ptr<PgStore> store(new PgStore(url, std::move(onError)));
  try {
    auto first = store->Connect();
    {
      // The block ends the transaction object before the connection goes into the pool, since a
      // connection carries one transaction at a time.
      pqxx::work w(first->c);
      // Held until the commit. A second process starting at the same moment waits here, then reads
      // the version the first one wrote and has nothing left to migrate.
      w.exec("SELECT pg_advisory_xact_lock(7301)");  // one migrating process at a time
      w.exec("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY)");
      // A new database has no rows and gives 0, so it runs every migration.
      const int have = w.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
      if (have > kSchemaVersion)
        throw std::runtime_error("the database is of a newer schema (" + std::to_string(have) + ") than this server knows");
      // With version 1 stored and 2 known, only kMigrations[1] runs and version 2 is recorded. All
      // steps share one transaction, and PostgreSQL rolls back table changes too, so a failing
      // step leaves the old schema whole.
      for (int step = have; step < kSchemaVersion; ++step) {
        w.exec(kMigrations[step]);
        w.exec_params("INSERT INTO schema_migrations(version) VALUES($1)", step + 1);
      }
      w.commit();
    }
    store->idle_.push_back(std::move(first));
    // Starts at 1 because the migrating connection is already in the pool. At least one is needed,
    // or Transact would wait forever.
    for (int i = 1; i < std::max(1, connections); ++i) store->idle_.push_back(store->Connect());
    // Writer connections come on top of the pool: 4 connections and 2 writers open 6. Connect runs
    // here and not in the new thread, so that its exception reaches the catch below. The raw store
    // pointer holds because the destructor joins the writers.
    for (int i = 0; i < std::max(1, writers); ++i)
      store->writers_.emplace_back([s = store.get(), c = store->Connect()]() mutable { s->WriterLoop(std::move(c)); });
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;  // the destructor stops the writers that started
  }
  store->size_ = static_cast<int>(store->idle_.size());
  return store;
}

PgStore::PgStore(std::string url, ErrorSink onError) : url_(std::move(url)), onError_(std::move(onError)) {}

// The flag is set under the queue's mutex, so a writer that has just tested its wait condition
// cannot miss the wake-up. Writers empty the queue before they return, which lets waiting Submit
// calls get their answer.
PgStore::~PgStore() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueWake_.notify_all();
  for (auto& w : writers_) w.join();
}

std::unique_ptr<PgStore::Connection> PgStore::Connect() { return std::make_unique<Connection>(url_); }

// Called from request threads and writer threads, possibly at once, so the sink has to cope with
// that.
void PgStore::Report(const std::string& what) {
  if (onError_) onError_(what);
}

// Runs `op` in one transaction and returns true only when it was committed. Blocks while all
// pooled connections are in use. `op` must not call Transact itself: with the pool used up, it
// would wait for a connection that its own caller holds.
bool PgStore::Transact(const std::function<void(Tx&)>& op) {
  std::unique_ptr<Connection> c;
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !idle_.empty(); });
    // The connection is moved out of the pool, so this thread alone uses it and the mutex is free
    // while the database works.
    c = std::move(idle_.back());
    idle_.pop_back();
  }
  bool ok = false;
  try {
    // A slot is null after a lost connection, and the server may have closed one that lay idle;
    // both are connected anew here.
    if (!c || !c->c.is_open()) c = Connect();
    Tx tx(*c);
    op(tx);
    tx.Commit();
    ok = true;
  } catch (const pqxx::broken_connection& e) {
    Report(std::string("connection lost: ") + e.what());
    c.reset();  // made anew on its next use
  } catch (const std::exception& e) {
    Report(std::string("transaction failed: ") + e.what());
  }
  {
    std::lock_guard lock(mutex_);
    // The slot goes back even when it is null. Otherwise each lost connection would shrink the
    // pool, and with the last one gone later callers would wait without end.
    idle_.push_back(std::move(c));
  }
  wake_.notify_one();
  return ok;
}

StoreStatus PgStore::Ping() {
  return Transact([](Tx& t) { t.Exec("SELECT 1"); }) ? StoreStatus::Ok : StoreStatus::Failed;
}

// Checks the limits, the class and the name, and adds the pupil, all in one transaction. A refusal
// returns from the lambda normally and does not throw, because the attempt noted for it has to be
// committed to count against the limits.
JoinOutcome PgStore::Join(const std::string& code, const std::string& username, const std::string& tokenHash,
                          const std::string& address, std::int64_t nowMs, const JoinLimits& limits) {
  JoinOutcome out;
  const bool ok = Transact([&](Tx& t) {
    out = JoinOutcome{};
    // Lets one join per code run at a time until the commit, so that two pupils cannot take the
    // same free name or both slip under the code's limit. Two codes with the same hash merely wait
    // for each other.
    t.Exec("SELECT pg_advisory_xact_lock(hashtext($1))", "join:" + code);
    // A window of 600 seconds puts `since` 600,000 ms before now. The widening to 64 bits comes
    // before the multiplication, so a long window does not overflow an int.
    const std::int64_t since = nowMs - std::int64_t{limits.windowSeconds} * 1000;
    // Attempts older than the window no longer count, so each join clears them out and the table
    // stays small.
    t.Exec("DELETE FROM join_attempts WHERE at_ms < $1", since);
    const auto failures =
        t.Exec("SELECT COUNT(*) FROM join_attempts WHERE address = $1 AND at_ms >= $2 AND NOT ok", address, since)[0][0]
            .as<std::int64_t>();
    const auto onCode =
        t.Exec("SELECT COUNT(*) FROM join_attempts WHERE code = $1 AND at_ms >= $2", code, since)[0][0].as<std::int64_t>();
    // Adds this attempt to the table that the two counts above read, so it counts from the next
    // join on.
    auto note = [&](bool success) {
      t.Exec("INSERT INTO join_attempts(address, code, ok, at_ms) VALUES($1, $2, $3, $4)", address, code, success, nowMs);
    };
    // An address is limited by its failures, a code by its attempts, successful ones included.
    // With 10 failures allowed, the eleventh try is refused after ten failures. A refused try is
    // noted as a failure as well, so trying on keeps the limit in force.
    if (failures >= limits.failuresPerAddress || onCode >= limits.attemptsPerCode) {
      note(false);
      out.status = StoreStatus::Limited;
      return;
    }
    const auto found = t.Exec(kClassColumns + "WHERE c.code = $1", code);
    if (found.empty()) {
      note(false);
      out.status = StoreStatus::NotFound;
      return;
    }
    out.classInfo = ReadClass(found[0]);
    if (out.classInfo.closed || EventIsOver(out.classInfo.endsAt, nowMs)) {
      note(false);
      out.status = StoreStatus::Closed;
      return;
    }
    // A name in use gets a number: the second Ida becomes "Ida 2", the third "Ida 3". Revoked
    // pupils do not hold their names.
    std::string name = username;
    for (int n = 2; !t.Exec("SELECT 1 FROM participants WHERE class_id = $1 AND username = $2 AND NOT revoked",
                            out.classInfo.id, name)
                         .empty();
         ++n)
      name = username + " " + std::to_string(n);
    out.participantId = t.Exec("INSERT INTO participants(class_id, username, token_hash, joined_ms) "
                               "VALUES($1, $2, $3, $4) RETURNING id",
                               out.classInfo.id, name, tokenHash, nowMs)[0][0]
                            .as<std::int64_t>();
    out.acceptedName = name;
    note(true);
    out.status = StoreStatus::Ok;
  });
  // Without a commit there is no pupil, so the name and id already filled in must not reach the
  // caller.
  if (!ok) out = JoinOutcome{};
  return out;
}

// Revoked pupils and closed classes are returned with their flags set, not filtered out, so the
// caller can tell them from an unknown token.
std::optional<Participant> PgStore::FindParticipant(const std::string& tokenHash, StoreStatus* status) {
  std::optional<Participant> found;
  const bool ok = Transact([&](Tx& t) {
    const auto r = t.Exec(
        "SELECT p.id, p.class_id, p.username, c.name, p.revoked, c.closed FROM participants p "
        "JOIN classes c ON c.id = p.class_id WHERE p.token_hash = $1",
        tokenHash);
    if (!r.empty())
      found = Participant{r[0][0].as<std::int64_t>(), r[0][1].as<std::int64_t>(), r[0][2].as<std::string>(),
                          r[0][3].as<std::string>(),  r[0][4].as<bool>(),         r[0][5].as<bool>()};
  });
  SetStatus(status, Found(ok, found));
  return ok ? found : std::nullopt;
}

// A post and what its group writer makes of it.
struct PgStore::SubmitJob {
  SubmitJob(const std::string& token, const RunRecord& record) : tokenHash(token), run(record) {}
  // The job only refers to Submit's arguments and lives on its stack. That holds because Submit
  // does not return before `done` is set.
  const std::string& tokenHash;
  const RunRecord& run;
  // Written by the writer thread and read by Submit after `done`; the promise orders the two, so
  // no lock is needed.
  SubmitOutcome out;
  std::promise<bool> done;
};

namespace {

// One post in one statement: the pupil of the token, and the run stored only when the pupil
// may post, the class is open and the run is new or a snapshot of the same pupil's run (so two
// posts of one run at once cannot both count). `points` is null when nothing was stored.
const std::string kSubmitSql =
    "WITH who AS (SELECT p.id, p.revoked, c.closed, c.name FROM participants p JOIN classes c ON c.id = p.class_id "
    "WHERE p.token_hash = $1), "
    "put AS (INSERT INTO runs(session_id, participant_id, final, story_id, chapter, completed, difficulty, "
    "started_at, ended_at, distance_m, duration_s, steps, challenges_won, challenges, quiz_correct, quiz_total, "
    "points, received_ms, package) SELECT $2::text, who.id, $3::boolean, $4::text, $5::integer, $6::boolean, "
    "$7::text, $8::text, $9::text, $10::double precision, $11::integer, $12::integer, $13::integer, $14::integer, "
    "$15::integer, $16::integer, $17::integer, $18::bigint, $19::text FROM who WHERE NOT who.revoked AND NOT "
    "who.closed ON CONFLICT(session_id) DO UPDATE SET final = excluded.final, story_id = excluded.story_id, "
    "chapter = excluded.chapter, completed = excluded.completed, difficulty = excluded.difficulty, "
    "started_at = excluded.started_at, ended_at = excluded.ended_at, distance_m = excluded.distance_m, "
    "duration_s = excluded.duration_s, steps = excluded.steps, challenges_won = excluded.challenges_won, "
    "challenges = excluded.challenges, quiz_correct = excluded.quiz_correct, quiz_total = excluded.quiz_total, "
    "points = excluded.points, received_ms = excluded.received_ms, package = excluded.package "
    "WHERE NOT runs.final AND runs.participant_id = excluded.participant_id RETURNING points) "
    "SELECT who.id, who.revoked, who.closed, who.name, (SELECT points FROM put) FROM who";

// The name of a statement prepared on the group writer's connection.
using Prepare = std::function<const std::string&(const std::string&)>;

// One post inside the group's transaction (or its savepoint).
void SubmitIn(pqxx::transaction_base& t, const Prepare& prepared, const std::string& tokenHash,
                     const RunRecord& run, SubmitOutcome& out) {
  // A post can run twice, first in the group and then in its savepoint, so what the first try left
  // is wiped.
  out = SubmitOutcome{};
  const auto& r = run;
  // The arguments follow $1 to $19 of kSubmitSql in order; a new column has to be added at the
  // same place in both.
  const auto who = t.exec_prepared(prepared(kSubmitSql), tokenHash, r.sessionId, r.final, r.storyId, r.chapter,
                                   r.completed, r.difficulty, r.startedAt, r.endedAt, r.distanceM, r.durationS,
                                   r.steps, r.challengesWon, r.challenges, r.quizCorrect, r.quizTotal, r.points,
                                   r.receivedMs, r.packageJson);
  // No row means an unknown token. A revoked pupil gets the same answer.
  if (who.empty() || who[0][1].as<bool>()) {
    out.status = StoreStatus::Unauthorized;
    return;
  }
  const auto participant = who[0][0].as<std::int64_t>();
  out.className = who[0][3].as<std::string>();
  out.status = StoreStatus::Ok;
  // The status stays Ok although nothing was stored; the kind tells the caller why.
  if (who[0][2].as<bool>()) {
    out.kind = SubmitKind::ClassClosed;
    return;
  }
  // runs.points is NOT NULL, so a null can only mean that the statement stored nothing.
  if (!who[0][4].is_null()) {
    out.kind = SubmitKind::Stored;
    out.points = who[0][4].as<int>();
    return;
  }
  // Not stored: the run is there already, as a final or as another pupil's.
  const auto had =
      t.exec_prepared(prepared("SELECT participant_id, final, points FROM runs WHERE session_id = $1"), r.sessionId);
  // A session id that belongs to another pupil is a conflict. So is a run that has disappeared
  // since the first statement.
  if (had.empty() || had[0][0].as<std::int64_t>() != participant) {
    out.status = StoreStatus::Conflict;
    return;
  }
  // A final sent again and a snapshot arriving after its final are both harmless repeats. The
  // points returned are those already stored, not those of this post.
  out.kind = r.final ? SubmitKind::RepeatedFinal : SubmitKind::AfterFinal;
  out.points = had[0][2].as<int>();
}

}  // namespace

// Queues the post and blocks until a writer has committed or given up the group it landed in. It
// takes no connection from the pool, so posts and the other methods do not hold each other up
// there.
SubmitOutcome PgStore::Submit(const std::string& tokenHash, const RunRecord& run) {
  SubmitJob job(tokenHash, run);
  auto done = job.done.get_future();
  {
    std::lock_guard lock(queueMutex_);
    // While the store is stopping the writers may already have returned, and a job queued now
    // could wait forever.
    if (stopping_) return SubmitOutcome{};
    queue_.push_back(&job);
  }
  queueWake_.notify_one();
  // False means that the post was not committed, so `job.out` may describe a change that was
  // rolled back.
  if (!done.get()) return SubmitOutcome{};
  return job.out;
}

// Groups form by themselves: posts that arrive while a writer is busy committing pile up, and the
// next round takes up to kMaxGroup of them. A lone post is taken at once, without waiting for
// company.
void PgStore::WriterLoop(std::unique_ptr<Connection> c) {
  std::vector<SubmitJob*> group;
  for (;;) {
    {
      std::unique_lock lock(queueMutex_);
      queueWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued is answered
      while (!queue_.empty() && group.size() < kMaxGroup) {
        group.push_back(queue_.front());
        queue_.pop_front();
      }
    }
    // Runs without the queue's mutex, so new posts can be queued while the database works.
    RunGroup(c, group);
    // The jobs are answered and their Submit calls may have returned, so these pointers must not
    // be used again.
    group.clear();
  }
}

// Stores the group and answers each of its jobs exactly once, whatever happens; a job left
// unanswered would block its Submit forever.
void PgStore::RunGroup(std::unique_ptr<Connection>& c, std::vector<SubmitJob*>& group) {
  std::vector<bool> ok(group.size(), false);
  bool committed = false;
  // Fast path: the whole group in one transaction. A post that fails (rare: the statement
  // checks before it changes) aborts it; then every post runs in a savepoint of its own.
  for (const bool alone : {false, true}) {
    bool inPosts = false;  // a failure there is a post's own, not the database's
    try {
      if (!c || !c->c.is_open()) c = Connect();
      Connection& conn = *c;
      // The return type is spelled out because a lambda would otherwise return a copy, and the
      // reference in Prepare would then point to a destroyed string.
      const Prepare prepared = [&conn](const std::string& sql) -> const std::string& { return conn.Prepared(sql); };
      // Lives for one round. When a post throws in the first round, this object rolls the whole
      // group back before the second round begins.
      pqxx::work w(conn.c);
      inPosts = true;
      for (std::size_t i = 0; i < group.size(); ++i) {
        SubmitJob& job = *group[i];
        if (!alone) {
          SubmitIn(w, prepared, job.tokenHash, job.run, job.out);
          ok[i] = true;
          continue;
        }
        // PostgreSQL refuses further statements in a transaction after an error until it is rolled
        // back to a savepoint. With one per post, a bad post costs only itself.
        w.exec("SAVEPOINT post");
        try {
          SubmitIn(w, prepared, job.tokenHash, job.run, job.out);
          w.exec("RELEASE SAVEPOINT post");
          ok[i] = true;
        } catch (const pqxx::broken_connection&) {
          // A lost connection has no savepoint left to return to, so the outer handler ends the
          // group.
          throw;
        } catch (const std::exception& e) {
          Report("a session post failed alone (one of a group of " + std::to_string(group.size()) + "): " + e.what());
          w.exec("ROLLBACK TO SAVEPOINT post");
          // The entry can still be true from the first round: if post 2 of three failed there,
          // posts 0 and 1 were marked good before everything was rolled back.
          ok[i] = false;
        }
      }
      // From here on an error comes from the commit and concerns the whole group, so it is not
      // blamed on a post and not tried again.
      inPosts = false;
      w.commit();
      committed = true;
      break;
    } catch (const pqxx::broken_connection& e) {
      Report(std::string("connection lost: ") + e.what());
      c.reset();  // made anew for the next group
      break;
    } catch (const std::exception& e) {
      // Only a post that failed in the first round falls through to the second, without a report.
      // A failure to begin or commit, or one in the second round, ends the group.
      if (alone || !inPosts) {
        Report(std::string("the group of ") + std::to_string(group.size()) + " session posts failed: " + e.what());
        break;
      }
    }
  }
  // A post counts only if it succeeded itself and the transaction was committed. Once the value is
  // set the job may be gone, so this has to be its last use.
  for (std::size_t i = 0; i < group.size(); ++i) group[i]->done.set_value(committed && ok[i]);
}

// Versions are kept side by side; sorting them downwards and taking one row gives the newest.
std::optional<QuizSetRecord> PgStore::QuizSet(const std::string& storyId, StoreStatus* status) {
  std::optional<QuizSetRecord> found;
  const bool ok = Transact([&](Tx& t) {
    const auto r = t.Exec(
        "SELECT story_id, version, json, published_ms FROM quiz_sets WHERE story_id = $1 ORDER BY version DESC LIMIT 1",
        storyId);
    if (!r.empty())
      found = QuizSetRecord{r[0][0].as<std::string>(), r[0][1].as<int>(), r[0][2].as<std::string>(),
                            r[0][3].as<std::int64_t>()};
  });
  SetStatus(status, Found(ok, found));
  return ok ? found : std::nullopt;
}

// A trace sent again replaces the text and the final flag of the same session and number, but
// keeps the time it first arrived. A trace without a pupil passes 0, which NULLIF turns into NULL,
// and COALESCE keeps a pupil already known when the repeat names none.
StoreStatus PgStore::StoreTrace(const TraceRecord& tr) {
  const bool ok = Transact([&](Tx& t) {
    t.Exec("INSERT INTO traces(session_id, seq, final, participant_id, received_ms, body) "
           "VALUES($1, $2, $3, NULLIF($4, 0), $5, $6) ON CONFLICT(session_id, seq) DO UPDATE SET final = excluded.final, "
           "body = excluded.body, participant_id = COALESCE(excluded.participant_id, traces.participant_id)",
           tr.sessionId, tr.seq, tr.final, tr.participantId.value_or(0), NowMs(), tr.body);
  });
  return ok ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus PgStore::AddTeacher(const std::string& name, const std::string& passwordHash) {
  bool added = false;
  const bool ok = Transact([&](Tx& t) {
    // RETURNING gives a row only when the insert happened, so an empty result means the name is
    // taken. The unique column decides, so two commands at once cannot both create it.
    added = !t.Exec("INSERT INTO teachers(name, password_hash, created_ms) VALUES($1, $2, $3) "
                    "ON CONFLICT(name) DO NOTHING RETURNING id",
                    name, passwordHash, NowMs())
                 .empty();
  });
  return !ok ? StoreStatus::Failed : added ? StoreStatus::Ok : StoreStatus::Conflict;
}

std::optional<TeacherRecord> PgStore::FindTeacher(const std::string& name, StoreStatus* status) {
  std::optional<TeacherRecord> found;
  const bool ok = Transact([&](Tx& t) {
    const auto r = t.Exec("SELECT id, name, password_hash FROM teachers WHERE name = $1", name);
    if (!r.empty()) found = TeacherRecord{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(), r[0][2].as<std::string>()};
  });
  SetStatus(status, Found(ok, found));
  return ok ? found : std::nullopt;
}

StoreStatus PgStore::OpenTeacherSession(const std::string& tokenHash, std::int64_t teacherId, const std::string& csrf,
                                        std::int64_t expiresMs) {
  const bool ok = Transact([&](Tx& t) {
    // Logging in is also the moment when expired sessions of all teachers are removed.
    // FindTeacherSession ignores them until then, so a late clean-up does not keep anyone logged
    // in.
    t.Exec("DELETE FROM teacher_sessions WHERE expires_ms < $1", NowMs());
    t.Exec("INSERT INTO teacher_sessions(token_hash, teacher_id, csrf, expires_ms) VALUES($1, $2, $3, $4)", tokenHash,
           teacherId, csrf, expiresMs);
  });
  return ok ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<TeacherSession> PgStore::FindTeacherSession(const std::string& tokenHash, std::int64_t nowMs,
                                                          StoreStatus* status) {
  std::optional<TeacherSession> found;
  const bool ok = Transact([&](Tx& t) {
    const auto r = t.Exec(
        "SELECT t.id, t.name, s.csrf FROM teacher_sessions s JOIN teachers t ON t.id = s.teacher_id "
        "WHERE s.token_hash = $1 AND s.expires_ms >= $2",
        tokenHash, nowMs);
    if (!r.empty()) found = TeacherSession{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(), r[0][2].as<std::string>()};
  });
  SetStatus(status, Found(ok, found));
  return ok ? found : std::nullopt;
}

// Ok also when there was no such session, so logging out twice does no harm.
StoreStatus PgStore::CloseTeacherSession(const std::string& tokenHash) {
  return Transact([&](Tx& t) { t.Exec("DELETE FROM teacher_sessions WHERE token_hash = $1", tokenHash); })
             ? StoreStatus::Ok
             : StoreStatus::Failed;
}

// The new password and the end of the teacher's other sessions are committed together. Only the
// session with `keepSessionHash` stays logged in.
StoreStatus PgStore::ChangeTeacherPassword(std::int64_t teacherId, const std::string& passwordHash,
                                           const std::string& keepSessionHash) {
  StoreStatus out = StoreStatus::Ok;
  const bool ok = Transact([&](Tx& t) {
    const auto changed = t.Exec("UPDATE teachers SET password_hash = $2 WHERE id = $1 RETURNING id", teacherId, passwordHash);
    out = changed.empty() ? StoreStatus::NotFound : StoreStatus::Ok;
    t.Exec("DELETE FROM teacher_sessions WHERE teacher_id = $1 AND token_hash <> $2", teacherId, keepSessionHash);
  });
  return ok ? out : StoreStatus::Failed;
}

// With a `code` it makes one attempt and reports Conflict if the code is taken. With an empty one
// it asks `nextCode` for up to 64 codes, so that function must then be callable, and Conflict
// means that all of them were taken.
std::optional<ClassRecord> PgStore::CreateClass(std::int64_t teacherId, const ClassDraft& d, const std::string& code,
                                                const std::function<std::string()>& nextCode, std::int64_t nowMs,
                                                StoreStatus* status) {
  std::optional<ClassRecord> made;
  const bool ok = Transact([&](Tx& t) {
    made.reset();
    for (int attempt = 0; attempt < (code.empty() ? 64 : 1) && !made; ++attempt) {
      const std::string chosen = code.empty() ? nextCode() : code;
      // ON CONFLICT DO NOTHING reports a taken code as an empty result. An error would abort the
      // transaction, and the next attempt could not run in it.
      const auto r = t.Exec(
          "INSERT INTO classes(teacher_id, code, name, school, event_name, ends_at, created_ms) "
          "VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(code) DO NOTHING RETURNING id",
          teacherId, chosen, d.name, d.school, d.eventName, d.endsAt, nowMs);
      if (!r.empty())
        made = ClassRecord{r[0][0].as<std::int64_t>(), teacherId, chosen, d.name, d.school, d.eventName, d.endsAt,
                           false, nowMs, 0};
    }
  });
  SetStatus(status, !ok ? StoreStatus::Failed : made ? StoreStatus::Ok : StoreStatus::Conflict);
  return ok ? made : std::nullopt;
}

std::vector<ClassRecord> PgStore::Classes(std::int64_t teacherId, StoreStatus* status) {
  std::vector<ClassRecord> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    for (const auto& r : t.Exec(kClassColumns + "WHERE c.teacher_id = $1 ORDER BY c.created_ms DESC, c.id DESC", teacherId))
      rows.push_back(ReadClass(r));
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  // Rows may have been collected before the commit failed; they are dropped so that a failure does
  // not look like a list.
  if (!ok) rows.clear();
  return rows;
}

// The teacher is part of the condition, so another teacher's class gives NotFound, just like one
// that does not exist.
std::optional<ClassRecord> PgStore::Class(std::int64_t teacherId, std::int64_t classId, StoreStatus* status) {
  std::optional<ClassRecord> found;
  const bool ok = Transact([&](Tx& t) {
    const auto r = t.Exec(kClassColumns + "WHERE c.id = $1 AND c.teacher_id = $2", classId, teacherId);
    if (!r.empty()) found = ReadClass(r[0]);
  });
  SetStatus(status, Found(ok, found));
  return ok ? found : std::nullopt;
}

// Asks for no teacher: whoever has the code gets the class.
std::optional<ClassRecord> PgStore::ClassByCode(const std::string& code, StoreStatus* status) {
  std::optional<ClassRecord> found;
  const bool ok = Transact([&](Tx& t) {
    const auto r = t.Exec(kClassColumns + "WHERE c.code = $1", code);
    if (!r.empty()) found = ReadClass(r[0]);
  });
  SetStatus(status, Found(ok, found));
  return ok ? found : std::nullopt;
}

// Runs `change` only when the class belongs to the teacher, in the same transaction as that check.
// The status `change` returns is passed on, but returning one does not roll back; only an
// exception does.
StoreStatus PgStore::OnOwnClass(std::int64_t teacherId, std::int64_t classId,
                                const std::function<StoreStatus(Tx&)>& change) {
  StoreStatus out = StoreStatus::Ok;
  const bool ok = Transact([&](Tx& t) {
    out = t.Exec("SELECT 1 FROM classes WHERE id = $1 AND teacher_id = $2", classId, teacherId).empty()
              ? StoreStatus::NotFound
              : change(t);
  });
  return ok ? out : StoreStatus::Failed;
}

// Stops further joins and run posts, as Join and Submit test the flag; pupils and runs stay.
StoreStatus PgStore::CloseClass(std::int64_t teacherId, std::int64_t classId) {
  return OnOwnClass(teacherId, classId, [&](Tx& t) {
    t.Exec("UPDATE classes SET closed = TRUE WHERE id = $1", classId);
    return StoreStatus::Ok;
  });
}

// The foreign keys cascade, so the class's pupils go with it, and with them their runs and the
// traces that name them.
StoreStatus PgStore::DeleteClass(std::int64_t teacherId, std::int64_t classId) {
  return OnOwnClass(teacherId, classId, [&](Tx& t) {
    t.Exec("DELETE FROM classes WHERE id = $1", classId);
    return StoreStatus::Ok;
  });
}

StoreStatus PgStore::RevokePupil(std::int64_t teacherId, std::int64_t classId, std::int64_t participantId) {
  return OnOwnClass(teacherId, classId, [&](Tx& t) {
    // The class id in the condition keeps a teacher from reaching a pupil of another class by id.
    // Revoking a pupil twice still matches one row and is Ok.
    const auto r = t.Exec("UPDATE participants SET revoked = TRUE WHERE id = $1 AND class_id = $2", participantId, classId);
    return r.affected_rows() == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
  });
}

// Ok for a class without pupils too. The class stays open, so new pupils can still join with its
// code.
StoreStatus PgStore::RevokeClass(std::int64_t teacherId, std::int64_t classId) {
  return OnOwnClass(teacherId, classId, [&](Tx& t) {
    t.Exec("UPDATE participants SET revoked = TRUE WHERE class_id = $1", classId);
    return StoreStatus::Ok;
  });
}

// Lists revoked pupils too, with their flag. It reads by class id alone, so ownership has to be
// settled before, for instance by Class.
std::vector<PupilRow> PgStore::Pupils(std::int64_t classId, StoreStatus* status) {
  std::vector<PupilRow> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    for (const auto& r :
         t.Exec("SELECT id, username, revoked, joined_ms FROM participants WHERE class_id = $1 ORDER BY username, id",
                classId))
      rows.push_back(PupilRow{r[0].as<std::int64_t>(), r[1].as<std::string>(), r[2].as<bool>(), r[3].as<std::int64_t>()});
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

// The test for final runs stands in the join and not in WHERE, so a pupil without any still gets a
// row with zeros. COUNT(r.points) then gives 0 where COUNT(*) would give 1. Final runs of 300 and
// 239 points give 2 runs, a sum of 539 and a best of 300. Equal sums are ordered by distance, then
// by name.
std::vector<LeaderRow> PgStore::Leaderboard(std::int64_t classId, StoreStatus* status) {
  std::vector<LeaderRow> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    for (const auto& r : t.Exec(
             "SELECT p.id, p.username, COUNT(r.points), COALESCE(SUM(r.points), 0), "
             "COALESCE(SUM(r.distance_m), 0), COALESCE(MAX(r.points), 0) FROM participants p "
             "LEFT JOIN runs r ON r.participant_id = p.id AND r.final WHERE p.class_id = $1 GROUP BY p.id "
             "ORDER BY 4 DESC, 5 DESC, p.username, p.id",
             classId))
      rows.push_back(LeaderRow{r[0].as<std::int64_t>(), r[1].as<std::string>(), r[2].as<int>(),
                               static_cast<int>(r[3].as<std::int64_t>()), r[4].as<double>(), r[5].as<int>()});
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

// Returns snapshots as well as final runs, newest start first. A pupil who is not in the class
// gives an empty list with status Ok.
std::vector<RunRecord> PgStore::Runs(std::int64_t classId, std::int64_t participantId, StoreStatus* status) {
  std::vector<RunRecord> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    for (const auto& r : t.Exec(kRunColumns +
                                    "FROM runs r JOIN participants p ON p.id = r.participant_id "
                                    "WHERE p.id = $1 AND p.class_id = $2 ORDER BY r.started_at DESC, r.session_id",
                                participantId, classId))
      rows.push_back(ReadRun(r));
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

// Takes the traces that name the pupil, and those without a pupil whose session is one of the
// pupil's runs. The latter are matched at reading time, so a trace may arrive before its run.
std::vector<TraceRecord> PgStore::Traces(std::int64_t classId, std::int64_t participantId, StoreStatus* status) {
  std::vector<TraceRecord> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    const auto found = t.Exec(
        "SELECT t.session_id, t.seq, t.final, t.received_ms, t.body FROM traces t "
        "JOIN participants p ON p.id = $1 AND p.class_id = $2 "
        "WHERE t.participant_id = p.id OR (t.participant_id IS NULL AND t.session_id IN "
        "(SELECT r.session_id FROM runs r WHERE r.participant_id = p.id)) ORDER BY t.received_ms, t.seq",
        participantId, classId);
    for (const auto& row : found) {
      TraceRecord tr;
      tr.sessionId = row[0].as<std::string>();
      tr.seq = row[1].as<std::int64_t>();
      tr.final = row[2].as<bool>();
      // Filled in for the traces without a pupil too, since the query has tied them to this one.
      tr.participantId = participantId;
      tr.receivedMs = row[3].as<std::int64_t>();
      tr.body = row[4].as<std::string>();
      rows.push_back(std::move(tr));
    }
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

// One row per run, so a pupil without runs does not appear. Snapshots are included.
std::vector<ExportRow> PgStore::Export(std::int64_t classId, StoreStatus* status) {
  std::vector<ExportRow> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    for (const auto& r : t.Exec(kRunColumns +
                                    ", p.username FROM runs r JOIN participants p ON p.id = r.participant_id "
                                    "WHERE p.class_id = $1 ORDER BY p.username, p.id, r.started_at, r.session_id",
                                classId))
      rows.push_back(ExportRow{r[18].as<std::string>(), ReadRun(r)});
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

// `jsonOfVersion` is called inside the transaction with the number just chosen, so the text can
// contain its own version. If it throws, nothing is published.
std::optional<int> PgStore::PublishQuizSet(const std::string& storyId,
                                           const std::function<std::string(int version)>& jsonOfVersion,
                                           std::int64_t nowMs, StoreStatus* status) {
  int version = 0;
  const bool ok = Transact([&](Tx& t) {
    // Two publishers of one story would otherwise read the same highest version and collide on the
    // primary key; other stories are not held up.
    t.Exec("SELECT pg_advisory_xact_lock(hashtext($1))", "quiz:" + storyId);
    // The first set of a story gets version 1; after version 3 comes 4.
    version = t.Exec("SELECT COALESCE(MAX(version), 0) FROM quiz_sets WHERE story_id = $1", storyId)[0][0].as<int>() + 1;
    t.Exec("INSERT INTO quiz_sets(story_id, version, json, published_ms) VALUES($1, $2, $3, $4)", storyId, version,
           jsonOfVersion(version), nowMs);
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) return std::nullopt;
  return version;
}

// DISTINCT ON keeps the first row of each story, and the order puts the highest version first, so
// the ORDER BY must go on starting with story_id.
std::vector<QuizSetRecord> PgStore::QuizSets(StoreStatus* status) {
  std::vector<QuizSetRecord> rows;
  const bool ok = Transact([&](Tx& t) {
    rows.clear();
    for (const auto& r : t.Exec("SELECT DISTINCT ON (story_id) story_id, version, json, published_ms FROM quiz_sets "
                                "ORDER BY story_id, version DESC"))
      rows.push_back(QuizSetRecord{r[0].as<std::string>(), r[1].as<int>(), r[2].as<std::string>(),
                                   r[3].as<std::int64_t>()});
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

}  // namespace qor::server
