/*
 * Keeps the server's teachers, classes, pupils, runs, quiz sets and traces in one SQLite database
 * in WAL mode. A change goes through Write, which queues it for a single writer thread; that
 * thread commits waiting changes in groups, and a second thread then wakes the callers, so true
 * means the change is committed. A query goes through Read, which runs on the caller's own thread
 * with a connection borrowed from a pool. A third thread copies the WAL into the database file.
 * Failures inside an operation become a status, and results filled in by a failed operation are
 * dropped.
 */
#include "SqliteStore.h"

#include <algorithm>
#include <future>
#include <utility>

#include "SqliteDb.h"
#include "ServerTime.h"

namespace qor::server {

namespace {

// Each step brings the schema from version i to i + 1; a new step is appended, never edited.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE teachers(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_ms INTEGER NOT NULL);
CREATE TABLE teacher_sessions(
  token_hash TEXT PRIMARY KEY,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,
  csrf TEXT NOT NULL,
  expires_ms INTEGER NOT NULL);
CREATE TABLE classes(
  id INTEGER PRIMARY KEY,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  school TEXT NOT NULL,
  event_name TEXT NOT NULL,
  ends_at TEXT NOT NULL,
  closed INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL);
CREATE TABLE participants(
  id INTEGER PRIMARY KEY,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  username TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  revoked INTEGER NOT NULL DEFAULT 0,
  joined_ms INTEGER NOT NULL);
CREATE INDEX participants_class ON participants(class_id, username);
CREATE TABLE runs(
  session_id TEXT PRIMARY KEY,
  participant_id INTEGER NOT NULL REFERENCES participants(id) ON DELETE CASCADE,
  final INTEGER NOT NULL,
  story_id TEXT NOT NULL,
  chapter INTEGER NOT NULL,
  completed INTEGER NOT NULL,
  difficulty TEXT NOT NULL,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  distance_m REAL NOT NULL,
  duration_s INTEGER NOT NULL,
  steps INTEGER NOT NULL,
  challenges_won INTEGER NOT NULL,
  challenges INTEGER NOT NULL,
  quiz_correct INTEGER NOT NULL,
  quiz_total INTEGER NOT NULL,
  points INTEGER NOT NULL,
  received_ms INTEGER NOT NULL,
  package TEXT NOT NULL);
CREATE INDEX runs_participant ON runs(participant_id, final);
CREATE TABLE quiz_sets(
  story_id TEXT NOT NULL,
  version INTEGER NOT NULL,
  json TEXT NOT NULL,
  published_ms INTEGER NOT NULL,
  PRIMARY KEY(story_id, version));
CREATE TABLE traces(
  session_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  final INTEGER NOT NULL,
  participant_id INTEGER REFERENCES participants(id) ON DELETE CASCADE,
  received_ms INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY(session_id, seq));
CREATE TABLE join_attempts(
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  code TEXT NOT NULL,
  ok INTEGER NOT NULL,
  at_ms INTEGER NOT NULL);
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
// Migrate indexes kMigrations up to kSchemaVersion, so the two must agree. Appending a step
// without raising the constant stops the build here.
static_assert(std::size(kMigrations) == SqliteStore::kSchemaVersion);

// These settings belong to a connection, not to the file, so each connection that Open makes
// passes through here. Without foreign_keys = ON the ON DELETE CASCADE clauses of the schema would
// do nothing, and DeleteClass would leave pupils and runs behind.
void Configure(SqliteDb& db, int busyTimeoutMs) {
  db.Exec("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs) + "; PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;");
}

// Brings the file up to kSchemaVersion, with the version reached kept in the file's user_version.
// A new file reports 0 and takes both steps; a file at 1 runs only kMigrations[1] and ends at 2; a
// file at 2 runs none.
void Migrate(SqliteDb& db) {
  // WAL lets the readers go on while the writer commits. The mode is stored in the file, so the
  // other connections find it set, and it must be chosen outside a transaction, hence before the
  // steps.
  db.Exec("PRAGMA journal_mode = WAL;");
  auto& v = db.Prepare("PRAGMA user_version");
  const int have = v.Step() ? static_cast<int>(v.Int(0)) : 0;
  // Ends this read before the steps change the schema on the same connection.
  v.Reset();
  // A database written by a newer server is refused, since this code cannot know what its tables
  // mean.
  if (have > SqliteStore::kSchemaVersion)
    throw SqliteError("the database is of a newer schema (" + std::to_string(have) + ") than this server knows", 0);
  for (int step = have; step < SqliteStore::kSchemaVersion; ++step) {
    // IMMEDIATE takes the write lock at once, so another process cannot change the schema in the
    // middle of a step.
    db.Exec("BEGIN IMMEDIATE");
    try {
      db.Exec(kMigrations[step]);
      db.Exec("PRAGMA user_version = " + std::to_string(step + 1));
      db.Exec("COMMIT");
    } catch (...) {
      db.Exec("ROLLBACK");
      throw;
    }
  }
}

// Reads by position, so the order here and in kClassColumns must change together. The caller has
// already stepped to a row.
ClassRecord ReadClass(SqliteStatement& st) {
  ClassRecord c;
  c.id = st.Int(0);
  c.teacherId = st.Int(1);
  c.code = st.Text(2);
  c.name = st.Text(3);
  c.school = st.Text(4);
  c.eventName = st.Text(5);
  c.endsAt = st.Text(6);
  c.closed = st.Int(7) != 0;
  c.createdMs = st.Int(8);
  c.pupils = static_cast<int>(st.Int(9));
  return c;
}

// Queries append their WHERE directly, so the text must end in a space and the table must keep the
// alias c. The pupil count leaves out revoked pupils.
const std::string kClassColumns =
    "SELECT c.id, c.teacher_id, c.code, c.name, c.school, c.event_name, c.ends_at, c.closed, c.created_ms, "
    "(SELECT COUNT(*) FROM participants p WHERE p.class_id = c.id AND p.revoked = 0) FROM classes c ";

// Stops before FROM so that Export can add a column of its own. It selects 18 columns, numbered 0
// to 17, which makes an added one column 18.
const std::string kRunColumns =
    "SELECT r.session_id, r.final, r.story_id, r.chapter, r.completed, r.difficulty, r.started_at, r.ended_at, "
    "r.distance_m, r.duration_s, r.steps, r.challenges_won, r.challenges, r.quiz_correct, r.quiz_total, r.points, "
    "r.received_ms, r.package ";

// Takes the columns in the order of kRunColumns, starting at `first`. A column added in the middle
// must be added at the same place in both.
RunRecord ReadRun(SqliteStatement& st, int first = 0) {
  RunRecord r;
  int i = first;
  r.sessionId = st.Text(i++);
  r.final = st.Int(i++) != 0;
  r.storyId = st.Text(i++);
  r.chapter = static_cast<int>(st.Int(i++));
  r.completed = st.Int(i++) != 0;
  r.difficulty = st.Text(i++);
  r.startedAt = st.Text(i++);
  r.endedAt = st.Text(i++);
  r.distanceM = st.Real(i++);
  r.durationS = static_cast<int>(st.Int(i++));
  r.steps = static_cast<int>(st.Int(i++));
  r.challengesWon = static_cast<int>(st.Int(i++));
  r.challenges = static_cast<int>(st.Int(i++));
  r.quizCorrect = static_cast<int>(st.Int(i++));
  r.quizTotal = static_cast<int>(st.Int(i++));
  r.points = static_cast<int>(st.Int(i++));
  r.receivedMs = st.Int(i++);
  r.packageJson = st.Text(i++);
  return r;
}

// Statements are kept by the connection and shared by their text, so the answer is copied out
// before the Reset.
bool OwnsClass(SqliteDb& db, std::int64_t teacherId, std::int64_t classId) {
  auto& st = db.Prepare("SELECT 1 FROM classes WHERE id = ?1 AND teacher_id = ?2");
  st.BindAll(classId, teacherId);
  const bool found = st.Step();
  st.Reset();
  return found;
}

// The SQL must return one number and take the key as ?1 and the start of the period as ?2.
std::int64_t Count(SqliteDb& db, const std::string& sql, const std::string& key, std::int64_t sinceMs) {
  auto& st = db.Prepare(sql);
  st.BindAll(key, sinceMs);
  const std::int64_t n = st.Step() ? st.Int(0) : 0;
  st.Reset();
  return n;
}

// Each row written here counts towards the limits that Join checks on later attempts.
void NoteAttempt(SqliteDb& db, const std::string& address, const std::string& code, bool ok, std::int64_t nowMs) {
  db.Prepare("INSERT INTO join_attempts(address, code, ok, at_ms) VALUES(?1, ?2, ?3, ?4)")
      .BindAll(address, code, ok, nowMs)
      .Run();
}

// Only pupils who are not revoked hold their name; revoking one frees the name for the next who
// joins.
bool NameTaken(SqliteDb& db, std::int64_t classId, const std::string& name) {
  auto& st = db.Prepare("SELECT 1 FROM participants WHERE class_id = ?1 AND username = ?2 AND revoked = 0");
  st.BindAll(classId, name);
  const bool taken = st.Step();
  st.Reset();
  return taken;
}

// Callers of the store may pass no status at all, so a null pointer is accepted.
void SetStatus(StoreStatus* out, StoreStatus s) {
  if (out) *out = s;
}

}  // namespace

// One queued change and the promise its caller waits on. It lives on the caller's stack in Write,
// and the queue and the groups hold only pointers to it, which stay valid because Write does not
// return before the promise is set.
struct SqliteStore::Job {
  Op op;
  std::promise<bool> done;
};

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, ErrorSink onError, std::string* error,
                                               int readers, int busyTimeoutMs) {
  // From here on a failure only has to drop the unique_ptr: the destructor copes with threads that
  // were never started.
  std::unique_ptr<SqliteStore> store(new SqliteStore(path, std::move(onError)));
  try {
    // The writer's connection comes first because it alone may create the file, and the schema
    // must be in place before the others open it.
    store->writerDb_ = std::make_unique<SqliteDb>(path, true);
    Configure(*store->writerDb_, busyTimeoutMs);
    Migrate(*store->writerDb_);
    store->writerDb_->Exec("PRAGMA wal_autocheckpoint = " + std::to_string(kWriterCheckpointPages) + ";");
    store->checkpointDb_ = std::make_unique<SqliteDb>(path, false);
    Configure(*store->checkpointDb_, busyTimeoutMs);
    // At least one reader is opened even when 0 is asked for; with an empty pool Read would wait
    // for ever.
    for (int i = 0; i < std::max(1, readers); ++i) {
      auto db = std::make_unique<SqliteDb>(path, false);
      Configure(*db, busyTimeoutMs);
      // Makes SQLite refuse a change on a reader's connection, so a write passed to Read by
      // mistake fails instead of going past the writer thread.
      db->Exec("PRAGMA query_only = ON;");
      store->idleReaders_.push_back(std::move(db));
    }
  } catch (const SqliteError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  // The threads start last, once nothing can fail on the way to their connections. They hold the
  // plain pointer, which stays valid when the unique_ptr is moved to the caller.
  store->answerer_ = std::thread([s = store.get()] { s->AnswerLoop(); });
  store->checkpointer_ = std::thread([s = store.get()] { s->CheckpointLoop(); });
  store->writer_ = std::thread([s = store.get()] { s->WriterLoop(); });
  return store;
}

SqliteStore::SqliteStore(std::string path, ErrorSink onError) : path_(std::move(path)), onError_(std::move(onError)) {}

// Stops the threads in the order the work flows: the writer finishes the queue, the answerer wakes
// the last callers, and the checkpointer goes last. Each flag is set under its mutex so that a
// thread about to sleep cannot miss the wake-up.
SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(queueMutex_);
    // From now on Write returns false at once; changes already queued are still carried out.
    stopping_ = true;
  }
  queueWake_.notify_all();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard lock(answerMutex_);
    // Set only after the writer has been joined. No group can be added after that, so an empty
    // answer list really is the end for AnswerLoop.
    writerDone_ = true;
  }
  answerWake_.notify_all();
  if (answerer_.joinable()) answerer_.join();
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStop_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
}

// Called from the writer, from the checkpointer and from whichever threads call Read, so the sink
// must stand being called by several threads at once.
void SqliteStore::Report(const std::string& what) {
  if (onError_) onError_(what);
}

// Blocks until the change is committed or has failed. The operation runs on the writer thread, and
// may refer to the caller's locals because the caller waits here. An operation must not call Write
// itself: the writer would wait for an answer that only it can bring about.
bool SqliteStore::Write(Op op) {
  Job job{std::move(op), {}};
  auto done = job.done.get_future();
  {
    std::lock_guard lock(queueMutex_);
    // Checked under the same lock as the push, so no job can enter the queue after the writer has
    // found it empty and ended.
    if (stopping_) return false;
    queue_.push_back(&job);
  }
  queueWake_.notify_one();
  return done.get();
}

// Runs the operation once, on the calling thread. A failure may come after some rows were read,
// which is why callers throw away their results when this returns false. An operation must not
// call Read again: if each reader were held by such a caller, all would wait.
bool SqliteStore::Read(const Op& op) {
  std::unique_ptr<SqliteDb> db;
  {
    std::unique_lock lock(readerMutex_);
    // When all connections are lent out the caller waits here until one comes back.
    readerWake_.wait(lock, [this] { return !idleReaders_.empty(); });
    // Taken out under the lock but used outside it, so reads on different connections run side by
    // side.
    db = std::move(idleReaders_.back());
    idleReaders_.pop_back();
  }
  bool ok = true;
  try {
    op(*db);
  } catch (const std::exception& e) {
    Report(std::string("read failed: ") + e.what());
    ok = false;
  }
  {
    std::lock_guard lock(readerMutex_);
    // Reached after a failed read too, since the exception was caught above; otherwise the pool
    // would shrink with each failure.
    idleReaders_.push_back(std::move(db));
  }
  readerWake_.notify_one();
  return ok;
}

// Everything that queued up while the last group was being committed becomes the next group. Ten
// changes that arrive during one commit can thus share a single sync to disk instead of paying for
// ten.
void SqliteStore::WriterLoop() {
  for (;;) {
    Answered group;
    {
      std::unique_lock lock(queueMutex_);
      queueWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued has run
      // kMaxBatch bounds how long one transaction grows; what is left in the queue is taken on the
      // next round, in the order it came.
      while (!queue_.empty() && group.jobs.size() < kMaxBatch) {
        group.jobs.push_back(queue_.front());
        queue_.pop_front();
      }
    }
    // Runs without queueMutex_, so callers can go on queueing during the commit.
    const bool committed = RunGroup(group.jobs, group.ok);
    {
      std::lock_guard lock(answerMutex_);
      // The callers are woken by another thread, so that the writer can start on the next group
      // without first setting a promise for each job.
      answers_.push_back(std::move(group));
    }
    answerWake_.notify_one();
    if (committed) {
      std::lock_guard lock(checkpointMutex_);
      // Only a flag: the checkpointer looks at it on its own timer and is not woken for each
      // commit.
      committedSinceCheckpoint_ = true;
    }
  }
}

// A passive checkpoint every few milliseconds while there are commits: it copies the pages
// the WAL holds into the database file and syncs it, beside the writer, which goes on
// appending; once a checkpoint has caught up, the writer's next commit starts the WAL over,
// so it stays small. (Within a checkpoint a page changed by many commits is copied once.)
void SqliteStore::CheckpointLoop() {
  bool failing = false;
  std::unique_lock lock(checkpointMutex_);
  for (;;) {
    // Sleeps for the whole interval unless the destructor asks it to stop, in which case it wakes
    // at once.
    checkpointWake_.wait_for(lock, kCheckpointEvery, [this] { return checkpointStop_; });
    if (checkpointStop_) return;
    if (!committedSinceCheckpoint_) continue;
    // Cleared before the checkpoint, not after: a commit that lands while it runs sets the flag
    // again and is picked up on the next round.
    committedSinceCheckpoint_ = false;
    // The writer takes this mutex after each commit, so holding it during the checkpoint would
    // hold up the writer.
    lock.unlock();
    try {
      checkpointDb_->Exec("PRAGMA wal_checkpoint(PASSIVE);");
      failing = false;
    } catch (const std::exception& e) {
      // Told once per spell of failures; the writer checkpoints itself when the WAL is long.
      if (!failing) Report(std::string("checkpoint failed: ") + e.what());
      failing = true;
    }
    lock.lock();
  }
}

void SqliteStore::AnswerLoop() {
  for (;;) {
    Answered group;
    {
      std::unique_lock lock(answerMutex_);
      answerWake_.wait(lock, [this] { return writerDone_ || !answers_.empty(); });
      if (answers_.empty()) return;  // the writer has ended, and every caller is answered
      // Moved out so that the promises are set without the lock, and the writer can hand over its
      // next group meanwhile.
      group = std::move(answers_.front());
      answers_.pop_front();
    }
    // As soon as its promise is set, a caller may return from Write and its Job is gone, so a job
    // must not be touched after its own set_value.
    for (std::size_t i = 0; i < group.jobs.size(); ++i) group.jobs[i]->done.set_value(group.ok[i]);
  }
}

// Runs a group on the writer's connection and puts each job's result in ok at the same index;
// returns whether anything was committed. If the second of three writes throws, the first pass is
// rolled back, the second pass commits the first and third, ok becomes true, false, true, and the
// result is true. An operation may therefore run twice and must reset the results it fills in.
bool SqliteStore::RunGroup(const std::vector<Job*>& group, std::vector<bool>& ok) {
  SqliteDb& db = *writerDb_;
  ok.assign(group.size(), false);
  bool committed = false;
  // Fast path: every write of the group in one transaction. A write that fails (rare: the
  // writes check before they change) sends the group down the slow path, where each write
  // runs in a savepoint of its own and fails alone.
  for (const bool alone : {false, true}) {
    bool inWrites = false;  // a failure there is a write's own, not the database's
    try {
      // Asks for the write lock before any write has run. A locked database then fails here, while
      // inWrites is still false, and is not mistaken for a write's own failure.
      db.Prepare("BEGIN IMMEDIATE").Run();
      inWrites = true;
      for (std::size_t i = 0; i < group.size(); ++i) {
        if (!alone) {
          group[i]->op(db);
          ok[i] = true;
          continue;
        }
        db.Prepare("SAVEPOINT job").Run();
        try {
          group[i]->op(db);
          db.Prepare("RELEASE job").Run();
          ok[i] = true;
        } catch (const std::exception& e) {
          Report("a write failed alone (one of a group of " + std::to_string(group.size()) + "): " + e.what());
          // ROLLBACK TO undoes the write but leaves the savepoint open; the RELEASE after it
          // removes it, so that the next job's savepoint starts from the transaction itself.
          db.Prepare("ROLLBACK TO job").Run();
          db.Prepare("RELEASE job").Run();
          ok[i] = false;
        }
      }
      // A failing COMMIT, for instance on a full disk, is the database's failure, and a second
      // pass is not tried.
      inWrites = false;
      db.Prepare("COMMIT").Run();
      committed = true;
      break;
    } catch (const std::exception& e) {
      // Writes before the failing one were already marked true, but the rollback undoes them as
      // well.
      std::fill(ok.begin(), ok.end(), false);
      try {
        db.Prepare("ROLLBACK").Run();
      } catch (const std::exception&) {
        // no transaction was open
      }
      // A database that is locked, full or gone fails the whole group at once; a write that
      // failed on its own sends the group down the slow path.
      if (alone || !inWrites) {
        Report(std::string("the group of ") + std::to_string(group.size()) + " writes failed: " + e.what());
        break;
      }
    }
  }
  if (!committed) std::fill(ok.begin(), ok.end(), false);
  return committed;
}

// ---- pupils -------------------------------------------------------------------------------------

StoreStatus SqliteStore::Ping() {
  // Tries one reader's connection only, so Ok does not tell whether the writer can commit.
  return Read([](SqliteDb& db) { db.Prepare("SELECT 1").Run(); }) ? StoreStatus::Ok : StoreStatus::Failed;
}

JoinOutcome SqliteStore::Join(const std::string& code, const std::string& username, const std::string& tokenHash,
                              const std::string& address, std::int64_t nowMs, const JoinLimits& limits) {
  // The limits, the class, the free name and the new pupil are all handled in one write. Writes
  // run one after another, so two pupils who join with the same name at the same moment cannot
  // both be given it.
  JoinOutcome out;
  const bool written = Write([&](SqliteDb& db) {
    out = JoinOutcome{};  // a write may run twice (see RunGroup)
    // Widened to 64 bits before multiplying, so a long window cannot overflow an int. A window of
    // 60 seconds gives since = nowMs - 60000.
    const std::int64_t since = nowMs - std::int64_t{limits.windowSeconds} * 1000;
    // Clears old attempts for all addresses and codes, so the table holds little more than one
    // window of them.
    db.Prepare("DELETE FROM join_attempts WHERE at_ms < ?1").Bind(1, since).Run();
    const auto failures = Count(
        db, "SELECT COUNT(*) FROM join_attempts WHERE address = ?1 AND at_ms >= ?2 AND ok = 0", address, since);
    // Counts successful attempts too, unlike the count per address. With attemptsPerCode at 3,
    // three pupils who joined within the window make the fourth Limited, so the limit has to leave
    // room for a whole class.
    const auto onCode = Count(db, "SELECT COUNT(*) FROM join_attempts WHERE code = ?1 AND at_ms >= ?2", code, since);
    if (failures >= limits.failuresPerAddress || onCode >= limits.attemptsPerCode) {
      // An attempt that is turned away is noted as a failure as well, so an address that keeps
      // trying stays limited until it pauses.
      NoteAttempt(db, address, code, false, nowMs);
      out.status = StoreStatus::Limited;
      return;
    }
    auto& st = db.Prepare(kClassColumns + "WHERE c.code = ?1");
    st.Bind(1, code);
    if (!st.Step()) {
      st.Reset();
      NoteAttempt(db, address, code, false, nowMs);
      out.status = StoreStatus::NotFound;
      return;
    }
    // The pupil count in this record is taken before the insert below and does not include the
    // pupil who is joining.
    out.classInfo = ReadClass(st);
    st.Reset();
    // A class ends in either of two ways: the teacher closed it, or its end time passed. The class
    // record stays in the outcome for the caller.
    if (out.classInfo.closed || EventIsOver(out.classInfo.endsAt, nowMs)) {
      NoteAttempt(db, address, code, false, nowMs);
      out.status = StoreStatus::Closed;
      return;
    }
    std::string name = username;
    // The first pupil keeps the bare name and numbering starts at 2: if "Alma" and "Alma 2" are
    // taken, the next one becomes "Alma 3".
    for (int n = 2; NameTaken(db, out.classInfo.id, name); ++n) name = username + " " + std::to_string(n);
    db.Prepare("INSERT INTO participants(class_id, username, token_hash, joined_ms) VALUES(?1, ?2, ?3, ?4)")
        .BindAll(out.classInfo.id, name, tokenHash, nowMs)
        .Run();
    // Must be read before NoteAttempt, whose own insert would replace the last id with that of the
    // attempt.
    out.participantId = db.LastInsertId();
    out.acceptedName = name;
    NoteAttempt(db, address, code, true, nowMs);
    out.status = StoreStatus::Ok;
  });
  // The operation may have filled in a pupil and Ok before the commit failed; none of that may
  // reach the caller.
  if (!written) out = JoinOutcome{};
  return out;
}

// A revoked pupil or a closed class is still found, with flags set; what to do about it is left to
// the caller.
std::optional<Participant> SqliteStore::FindParticipant(const std::string& tokenHash, StoreStatus* status) {
  std::optional<Participant> found;
  const bool ok = Read([&](SqliteDb& db) {
    auto& st = db.Prepare(
        "SELECT p.id, p.class_id, p.username, c.name, p.revoked, c.closed FROM participants p "
        "JOIN classes c ON c.id = p.class_id WHERE p.token_hash = ?1");
    st.Bind(1, tokenHash);
    if (st.Step())
      found = Participant{st.Int(0), st.Int(1), st.Text(2), st.Text(3), st.Int(4) != 0, st.Int(5) != 0};
    // An unfinished SELECT would keep the connection on an old snapshot after it returns to the
    // pool, and keep a checkpoint from catching up.
    st.Reset();
  });
  // Tells a failed read apart from a token that nobody has, which the empty result alone could
  // not.
  SetStatus(status, !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound);
  return ok ? found : std::nullopt;
}

// Stores a pupil's run, or replaces the earlier version of it, until a final version has been
// stored. The checks go from the token to the class, then to the owner of the session, and last to
// whether the run is finished.
SubmitOutcome SqliteStore::Submit(const std::string& tokenHash, const RunRecord& run) {
  SubmitOutcome out;
  const bool written = Write([&](SqliteDb& db) {
    out = SubmitOutcome{};
    // The pupil of the token and the run as stored so far (if it is), in one look-up.
    auto& who = db.Prepare(
        "SELECT p.id, p.revoked, c.closed, c.name, r.participant_id, r.final, r.points FROM participants p "
        "JOIN classes c ON c.id = p.class_id LEFT JOIN runs r ON r.session_id = ?2 WHERE p.token_hash = ?1");
    // Values are bound by number: ?1 is the token and ?2 the session, although ?2 comes first in
    // the text.
    who.BindAll(tokenHash, run.sessionId);
    // An unknown token and a revoked pupil get the same answer.
    if (!who.Step() || who.Int(1) != 0) {
      who.Reset();
      out.status = StoreStatus::Unauthorized;
      return;
    }
    const std::int64_t participant = who.Int(0);
    const bool closed = who.Int(2) != 0;
    out.className = who.Text(3);
    // The LEFT JOIN gives NULL when the session is not stored yet. The column itself is NOT NULL,
    // so NULL can mean nothing else, and the next three values count only when this is true.
    const bool had = !who.IsNull(4);
    const std::int64_t owner = who.Int(4);
    const bool wasFinal = who.Int(5) != 0;
    const int stored = static_cast<int>(who.Int(6));
    who.Reset();
    out.status = StoreStatus::Ok;
    // A closed class is a regular answer, with status Ok and the kind telling that nothing was
    // stored.
    if (closed) {
      out.kind = SubmitKind::ClassClosed;
      return;
    }
    // session_id alone is the key of runs, so without this check the upsert below would overwrite
    // another pupil's run.
    if (had && owner != participant) {
      out.status = StoreStatus::Conflict;
      return;
    }
    // A final run is never changed. If it was stored with 120 points and a second final version
    // says 150, the answer is RepeatedFinal with 120; a late unfinished version gives AfterFinal,
    // also with 120.
    if (had && wasFinal) {
      out.kind = run.final ? SubmitKind::RepeatedFinal : SubmitKind::AfterFinal;
      out.points = stored;
      return;
    }
    auto& up = db.Prepare(
        "INSERT INTO runs(session_id, participant_id, final, story_id, chapter, completed, difficulty, started_at, "
        "ended_at, distance_m, duration_s, steps, challenges_won, challenges, quiz_correct, quiz_total, points, "
        "received_ms, package) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
        "?18, ?19) ON CONFLICT(session_id) DO UPDATE SET final = excluded.final, story_id = excluded.story_id, "
        "chapter = excluded.chapter, completed = excluded.completed, difficulty = excluded.difficulty, "
        "started_at = excluded.started_at, ended_at = excluded.ended_at, distance_m = excluded.distance_m, "
        "duration_s = excluded.duration_s, steps = excluded.steps, challenges_won = excluded.challenges_won, "
        "challenges = excluded.challenges, quiz_correct = excluded.quiz_correct, quiz_total = excluded.quiz_total, "
        "points = excluded.points, received_ms = excluded.received_ms, package = excluded.package");
    // The 19 values must stand in the order of ?1 to ?19. An update leaves participant_id alone,
    // which the owner check above has already matched.
    up.BindAll(run.sessionId, participant, run.final, run.storyId, run.chapter, run.completed, run.difficulty,
               run.startedAt, run.endedAt, run.distanceM, run.durationS, run.steps, run.challengesWon, run.challenges,
               run.quizCorrect, run.quizTotal, run.points, run.receivedMs, run.packageJson);
    up.Run();
    out.kind = SubmitKind::Stored;
    out.points = run.points;
  });
  if (!written) out = SubmitOutcome{};
  return out;
}

std::optional<QuizSetRecord> SqliteStore::QuizSet(const std::string& storyId, StoreStatus* status) {
  std::optional<QuizSetRecord> found;
  const bool ok = Read([&](SqliteDb& db) {
    // Publishing adds versions and keeps the old ones, so the highest version is the one in force.
    auto& st = db.Prepare(
        "SELECT story_id, version, json, published_ms FROM quiz_sets WHERE story_id = ?1 "
        "ORDER BY version DESC LIMIT 1");
    st.Bind(1, storyId);
    if (st.Step()) found = QuizSetRecord{st.Text(0), static_cast<int>(st.Int(1)), st.Text(2), st.Int(3)};
    st.Reset();
  });
  SetStatus(status, !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound);
  return ok ? found : std::nullopt;
}

// A batch is known by its session and sequence number, so sending it again replaces the body
// instead of adding a row. A batch stored for pupil 7 and sent again without a pupil stays with 7,
// and one first stored without a pupil gains one when a later copy names it. The first arrival
// time is kept.
StoreStatus SqliteStore::StoreTrace(const TraceRecord& t) {
  const bool written = Write([&](SqliteDb& db) {
    auto& st = db.Prepare(
        "INSERT INTO traces(session_id, seq, final, participant_id, received_ms, body) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(session_id, seq) DO UPDATE SET final = excluded.final, body = excluded.body, "
        "participant_id = COALESCE(excluded.participant_id, traces.participant_id)");
    // Fills ?1 to ?3 only; the pupil is optional and needs either a value or NULL, so the rest are
    // bound one by one.
    st.BindAll(t.sessionId, t.seq, t.final);
    if (t.participantId)
      st.Bind(4, *t.participantId);
    else
      st.BindNull(4);
    // The time stored is that of the write itself; t.receivedMs is not used.
    st.Bind(5, NowMs()).Bind(6, t.body);
    st.Run();
  });
  return written ? StoreStatus::Ok : StoreStatus::Failed;
}

// ---- teachers -----------------------------------------------------------------------------------

StoreStatus SqliteStore::AddTeacher(const std::string& name, const std::string& passwordHash) {
  StoreStatus out = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    out = StoreStatus::Ok;
    // Asking first turns a taken name into Conflict. Leaving it to the UNIQUE constraint would
    // throw, which sends the whole group down the slow path and ends as Failed.
    auto& st = db.Prepare("SELECT 1 FROM teachers WHERE name = ?1");
    st.Bind(1, name);
    const bool taken = st.Step();
    st.Reset();
    if (taken) {
      out = StoreStatus::Conflict;
      return;
    }
    db.Prepare("INSERT INTO teachers(name, password_hash, created_ms) VALUES(?1, ?2, ?3)")
        .BindAll(name, passwordHash, NowMs())
        .Run();
  });
  return written ? out : StoreStatus::Failed;
}

std::optional<TeacherRecord> SqliteStore::FindTeacher(const std::string& name, StoreStatus* status) {
  std::optional<TeacherRecord> found;
  const bool ok = Read([&](SqliteDb& db) {
    auto& st = db.Prepare("SELECT id, name, password_hash FROM teachers WHERE name = ?1");
    st.Bind(1, name);
    if (st.Step()) found = TeacherRecord{st.Int(0), st.Text(1), st.Text(2)};
    st.Reset();
  });
  SetStatus(status, !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound);
  return ok ? found : std::nullopt;
}

StoreStatus SqliteStore::OpenTeacherSession(const std::string& tokenHash, std::int64_t teacherId,
                                            const std::string& csrf, std::int64_t expiresMs) {
  const bool written = Write([&](SqliteDb& db) {
    // Each login also clears the expired sessions of all teachers; no other step here removes them
    // by age.
    db.Prepare("DELETE FROM teacher_sessions WHERE expires_ms < ?1").Bind(1, NowMs()).Run();
    db.Prepare("INSERT INTO teacher_sessions(token_hash, teacher_id, csrf, expires_ms) VALUES(?1, ?2, ?3, ?4)")
        .BindAll(tokenHash, teacherId, csrf, expiresMs)
        .Run();
  });
  return written ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<TeacherSession> SqliteStore::FindTeacherSession(const std::string& tokenHash, std::int64_t nowMs,
                                                              StoreStatus* status) {
  std::optional<TeacherSession> found;
  const bool ok = Read([&](SqliteDb& db) {
    // Expired rows may remain until the next login, so the time is checked here too. A session
    // that expires at 5000 is found at 5000 and not at 5001, the same edge as in the DELETE of
    // OpenTeacherSession.
    auto& st = db.Prepare(
        "SELECT t.id, t.name, s.csrf FROM teacher_sessions s JOIN teachers t ON t.id = s.teacher_id "
        "WHERE s.token_hash = ?1 AND s.expires_ms >= ?2");
    st.BindAll(tokenHash, nowMs);
    if (st.Step()) found = TeacherSession{st.Int(0), st.Text(1), st.Text(2)};
    st.Reset();
  });
  SetStatus(status, !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound);
  return ok ? found : std::nullopt;
}

// Ends with Ok even when there was no such session, so logging out twice does no harm.
StoreStatus SqliteStore::CloseTeacherSession(const std::string& tokenHash) {
  const bool written = Write(
      [&](SqliteDb& db) { db.Prepare("DELETE FROM teacher_sessions WHERE token_hash = ?1").Bind(1, tokenHash).Run(); });
  return written ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteStore::ChangeTeacherPassword(std::int64_t teacherId, const std::string& passwordHash,
                                               const std::string& keepSessionHash) {
  // The new password and the end of the teacher's other sessions are one transaction, so an old
  // session cannot outlive a change that was committed. The session in keepSessionHash stays open.
  StoreStatus out = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    auto& st = db.Prepare("UPDATE teachers SET password_hash = ?2 WHERE id = ?1");
    st.BindAll(teacherId, passwordHash).Run();
    // Must be read before the DELETE below, which sets the count anew.
    out = db.Changes() == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
    db.Prepare("DELETE FROM teacher_sessions WHERE teacher_id = ?1 AND token_hash <> ?2")
        .BindAll(teacherId, keepSessionHash)
        .Run();
  });
  return written ? out : StoreStatus::Failed;
}

// ---- classes ------------------------------------------------------------------------------------

std::optional<ClassRecord> SqliteStore::CreateClass(std::int64_t teacherId, const ClassDraft& draft,
                                                    const std::string& code,
                                                    const std::function<std::string()>& nextCode, std::int64_t nowMs,
                                                    StoreStatus* status) {
  // With a code given, that code is used or the result is Conflict; with none, codes are drawn
  // from nextCode. nextCode is called on the writer thread, and possibly again if the group runs a
  // second time.
  std::optional<ClassRecord> made;
  StoreStatus result = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    made.reset();
    result = StoreStatus::Ok;
    auto taken = [&db](const std::string& c) {
      auto& st = db.Prepare("SELECT 1 FROM classes WHERE code = ?1");
      st.Bind(1, c);
      const bool t = st.Step();
      st.Reset();
      return t;
    };
    std::string chosen = code;
    if (chosen.empty()) {
      // Draws at least once, then again while the code is taken, up to 64 times. If the first code
      // is taken and the second is free, the loop ends after two draws.
      for (int attempt = 0; attempt < 64 && (chosen.empty() || taken(chosen)); ++attempt) chosen = nextCode();
    }
    // Asked once more because the loop may have used up its draws with the last code still taken;
    // it is also the only check for a code that was given.
    if (chosen.empty() || taken(chosen)) {
      result = StoreStatus::Conflict;
      return;
    }
    db.Prepare(
          "INSERT INTO classes(teacher_id, code, name, school, event_name, ends_at, created_ms) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .BindAll(teacherId, chosen, draft.name, draft.school, draft.eventName, draft.endsAt, nowMs)
        .Run();
    // Built from the values just written instead of being read back: not closed, as the column's
    // default says, and with no pupils yet.
    made = ClassRecord{db.LastInsertId(), teacherId, chosen, draft.name, draft.school, draft.eventName,
                       draft.endsAt, false, nowMs, 0};
  });
  if (!written) {
    SetStatus(status, StoreStatus::Failed);
    return std::nullopt;
  }
  SetStatus(status, result);
  return made;
}

std::vector<ClassRecord> SqliteStore::Classes(std::int64_t teacherId, StoreStatus* status) {
  std::vector<ClassRecord> rows;
  const bool ok = Read([&](SqliteDb& db) {
    // Newest first; the id decides between classes made in the same millisecond.
    auto& st = db.Prepare(kClassColumns + "WHERE c.teacher_id = ?1 ORDER BY c.created_ms DESC, c.id DESC");
    st.Bind(1, teacherId);
    while (st.Step()) rows.push_back(ReadClass(st));
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  // A failure halfway may leave some rows, and a short list must not pass for the whole.
  if (!ok) rows.clear();
  return rows;
}

std::optional<ClassRecord> SqliteStore::Class(std::int64_t teacherId, std::int64_t classId, StoreStatus* status) {
  std::optional<ClassRecord> found;
  const bool ok = Read([&](SqliteDb& db) {
    // A class of another teacher looks the same as one that does not exist: NotFound.
    auto& st = db.Prepare(kClassColumns + "WHERE c.id = ?1 AND c.teacher_id = ?2");
    st.BindAll(classId, teacherId);
    if (st.Step()) found = ReadClass(st);
    st.Reset();
  });
  SetStatus(status, !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound);
  return ok ? found : std::nullopt;
}

// Looks across all teachers. The comparison is exact, so the code must already have the form in
// which it was stored.
std::optional<ClassRecord> SqliteStore::ClassByCode(const std::string& code, StoreStatus* status) {
  std::optional<ClassRecord> found;
  const bool ok = Read([&](SqliteDb& db) {
    auto& st = db.Prepare(kClassColumns + "WHERE c.code = ?1");
    st.Bind(1, code);
    if (st.Step()) found = ReadClass(st);
    st.Reset();
  });
  SetStatus(status, !ok ? StoreStatus::Failed : found ? StoreStatus::Ok : StoreStatus::NotFound);
  return ok ? found : std::nullopt;
}

namespace {

// A write on one of the teacher's classes: NotFound when the class is not theirs.
template <class F>
StoreStatus OnOwnClass(SqliteDb& db, std::int64_t teacherId, std::int64_t classId, F&& change) {
  // Runs inside the caller's write, so the class cannot change hands or vanish between this check
  // and the change.
  if (!OwnsClass(db, teacherId, classId)) return StoreStatus::NotFound;
  return change();
}

}  // namespace

StoreStatus SqliteStore::CloseClass(std::int64_t teacherId, std::int64_t classId) {
  StoreStatus out = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    out = OnOwnClass(db, teacherId, classId, [&] {
      // Join and Submit refuse a closed class from here on, while its pupils and runs stay
      // readable. Closing a closed class again is Ok.
      db.Prepare("UPDATE classes SET closed = 1 WHERE id = ?1").Bind(1, classId).Run();
      return StoreStatus::Ok;
    });
  });
  return written ? out : StoreStatus::Failed;
}

StoreStatus SqliteStore::DeleteClass(std::int64_t teacherId, std::int64_t classId) {
  StoreStatus out = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    out = OnOwnClass(db, teacherId, classId, [&] {
      // The cascades take the pupils along, and with them their runs and the traces that name
      // them. This depends on foreign_keys being on, see Configure.
      db.Prepare("DELETE FROM classes WHERE id = ?1").Bind(1, classId).Run();
      return StoreStatus::Ok;
    });
  });
  return written ? out : StoreStatus::Failed;
}

StoreStatus SqliteStore::RevokePupil(std::int64_t teacherId, std::int64_t classId, std::int64_t participantId) {
  StoreStatus out = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    out = OnOwnClass(db, teacherId, classId, [&] {
      // The class is part of the condition because ownership was checked for the class only; a
      // pupil of some other class must not be reached through it.
      db.Prepare("UPDATE participants SET revoked = 1 WHERE id = ?1 AND class_id = ?2")
          .BindAll(participantId, classId)
          .Run();
      // SQLite counts the rows matched, even if the value was already 1, so revoking a pupil twice
      // is still Ok.
      return db.Changes() == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
    });
  });
  return written ? out : StoreStatus::Failed;
}

StoreStatus SqliteStore::RevokeClass(std::int64_t teacherId, std::int64_t classId) {
  StoreStatus out = StoreStatus::Ok;
  const bool written = Write([&](SqliteDb& db) {
    out = OnOwnClass(db, teacherId, classId, [&] {
      // Cuts off the pupils who have joined so far. The class itself stays open, so new ones can
      // still join until it is closed.
      db.Prepare("UPDATE participants SET revoked = 1 WHERE class_id = ?1").Bind(1, classId).Run();
      return StoreStatus::Ok;
    });
  });
  return written ? out : StoreStatus::Failed;
}

std::vector<PupilRow> SqliteStore::Pupils(std::int64_t classId, StoreStatus* status) {
  // Includes revoked pupils, marked as such. No teacher is passed in here or in the lists below,
  // so the caller must already have settled that the class is the teacher's, for instance with
  // Class.
  std::vector<PupilRow> rows;
  const bool ok = Read([&](SqliteDb& db) {
    auto& st = db.Prepare(
        "SELECT id, username, revoked, joined_ms FROM participants WHERE class_id = ?1 ORDER BY username, id");
    st.Bind(1, classId);
    while (st.Step()) rows.push_back(PupilRow{st.Int(0), st.Text(1), st.Int(2) != 0, st.Int(3)});
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

std::vector<LeaderRow> SqliteStore::Leaderboard(std::int64_t classId, StoreStatus* status) {
  std::vector<LeaderRow> rows;
  const bool ok = Read([&](SqliteDb& db) {
    // The test for final runs stands in the ON clause, not in WHERE, so a pupil without a finished
    // run still gets a row, with zeros from COALESCE. Finished runs of 30 and 50 points give a
    // count of 2, a sum of 80 and a best of 50. ORDER BY 4 and 5 mean the fourth and fifth result
    // columns: total points, then total distance.
    auto& st = db.Prepare(
        "SELECT p.id, p.username, COUNT(r.points), COALESCE(SUM(r.points), 0), COALESCE(SUM(r.distance_m), 0), "
        "COALESCE(MAX(r.points), 0) FROM participants p LEFT JOIN runs r ON r.participant_id = p.id AND r.final = 1 "
        "WHERE p.class_id = ?1 GROUP BY p.id ORDER BY 4 DESC, 5 DESC, p.username, p.id");
    st.Bind(1, classId);
    while (st.Step())
      rows.push_back(LeaderRow{st.Int(0), st.Text(1), static_cast<int>(st.Int(2)), static_cast<int>(st.Int(3)),
                               st.Real(4), static_cast<int>(st.Int(5))});
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

std::vector<RunRecord> SqliteStore::Runs(std::int64_t classId, std::int64_t participantId, StoreStatus* status) {
  std::vector<RunRecord> rows;
  const bool ok = Read([&](SqliteDb& db) {
    // Unfinished runs are included. A pupil who is not in the class gives an empty list with
    // status Ok, not NotFound.
    auto& st = db.Prepare(kRunColumns +
                          "FROM runs r JOIN participants p ON p.id = r.participant_id "
                          "WHERE p.id = ?1 AND p.class_id = ?2 ORDER BY r.started_at DESC, r.session_id");
    st.BindAll(participantId, classId);
    while (st.Step()) rows.push_back(ReadRun(st));
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

std::vector<TraceRecord> SqliteStore::Traces(std::int64_t classId, std::int64_t participantId, StoreStatus* status) {
  std::vector<TraceRecord> rows;
  const bool ok = Read([&](SqliteDb& db) {
    // Also finds batches stored without a pupil, through the session: if a run of this pupil has
    // the same session_id, the batch is theirs. The join yields one pupil row or none, so a pupil
    // of another class gives an empty list.
    auto& st = db.Prepare(
        "SELECT t.session_id, t.seq, t.final, t.received_ms, t.body FROM traces t "
        "JOIN participants p ON p.id = ?1 AND p.class_id = ?2 "
        "WHERE t.participant_id = p.id OR (t.participant_id IS NULL AND t.session_id IN "
        "(SELECT r.session_id FROM runs r WHERE r.participant_id = p.id)) ORDER BY t.received_ms, t.seq");
    st.BindAll(participantId, classId);
    while (st.Step()) {
      TraceRecord t;
      t.sessionId = st.Text(0);
      t.seq = st.Int(1);
      t.final = st.Int(2) != 0;
      // Set from the argument, not from the row, where it may be NULL for batches found through
      // their session.
      t.participantId = participantId;
      t.receivedMs = st.Int(3);
      t.body = st.Text(4);
      rows.push_back(std::move(t));
    }
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

std::vector<ExportRow> SqliteStore::Export(std::int64_t classId, StoreStatus* status) {
  std::vector<ExportRow> rows;
  const bool ok = Read([&](SqliteDb& db) {
    // The username follows the 18 run columns and is therefore read as column 18, while ReadRun
    // takes 0 to 17. A column added to kRunColumns moves it.
    auto& st = db.Prepare(kRunColumns +
                          ", p.username FROM runs r JOIN participants p ON p.id = r.participant_id "
                          "WHERE p.class_id = ?1 ORDER BY p.username, p.id, r.started_at, r.session_id");
    st.Bind(1, classId);
    while (st.Step()) rows.push_back(ExportRow{st.Text(18), ReadRun(st)});
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

std::optional<int> SqliteStore::PublishQuizSet(const std::string& storyId,
                                               const std::function<std::string(int version)>& jsonOfVersion,
                                               std::int64_t nowMs, StoreStatus* status) {
  // Versions count up from 1 for each story: none stored gives 0 + 1 = 1, and a highest of 3 gives
  // 4. Reading the highest and inserting the next happen in one write, so two publications cannot
  // get the same number.
  int version = 0;
  const bool written = Write([&](SqliteDb& db) {
    auto& st = db.Prepare("SELECT COALESCE(MAX(version), 0) FROM quiz_sets WHERE story_id = ?1");
    st.Bind(1, storyId);
    version = (st.Step() ? static_cast<int>(st.Int(0)) : 0) + 1;
    st.Reset();
    // The JSON is made only now because its text may depend on the version. The function runs on
    // the writer thread, holds up other writes while it works, and may be called a second time if
    // the group is run again.
    db.Prepare("INSERT INTO quiz_sets(story_id, version, json, published_ms) VALUES(?1, ?2, ?3, ?4)")
        .BindAll(storyId, version, jsonOfVersion(version), nowMs)
        .Run();
  });
  SetStatus(status, written ? StoreStatus::Ok : StoreStatus::Failed);
  if (!written) return std::nullopt;
  return version;
}

std::vector<QuizSetRecord> SqliteStore::QuizSets(StoreStatus* status) {
  std::vector<QuizSetRecord> rows;
  const bool ok = Read([&](SqliteDb& db) {
    // One row for each story, its highest version: a story with versions 1, 2 and 3 appears once,
    // as 3.
    auto& st = db.Prepare(
        "SELECT q.story_id, q.version, q.json, q.published_ms FROM quiz_sets q WHERE q.version = "
        "(SELECT MAX(version) FROM quiz_sets WHERE story_id = q.story_id) ORDER BY q.story_id");
    while (st.Step()) rows.push_back(QuizSetRecord{st.Text(0), static_cast<int>(st.Int(1)), st.Text(2), st.Int(3)});
    st.Reset();
  });
  SetStatus(status, ok ? StoreStatus::Ok : StoreStatus::Failed);
  if (!ok) rows.clear();
  return rows;
}

}  // namespace qor::server
