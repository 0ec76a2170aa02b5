#pragma once
// The store on one SQLite file (WAL, synchronous FULL, foreign keys on), with its schema
// migrated in code when it opens (PRAGMA user_version counts the steps applied).
//
// Writes go through one writer thread that commits in groups: it takes every write that has
// queued, runs them in one transaction (should one fail, the group runs again with a
// savepoint around each write, so that it fails alone), commits once, and only then answers
// each caller (from a thread of its own, so that the next group need not wait for the
// wake-ups). So a write that returned is on disk, and many concurrent posts share one fsync.
// The WAL is copied into the database file by a checkpointer thread on a connection of its
// own, not by the committing writer. Reads run on a small pool of their own connections,
// beside the writer, and see what was committed.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Store.h"

namespace qor::server {

class SqliteDb;

class SqliteStore : public Store {
 public:
  using ErrorSink = std::function<void(const std::string&)>;
  static constexpr int kSchemaVersion = 2;
  static constexpr std::size_t kMaxBatch = 4096;

  static constexpr int kBusyTimeoutMs = 5000;
  // The checkpointer's pace; and the WAL's size (pages) at which the writer checkpoints
  // itself, should the checkpointer fall behind.
  static constexpr std::chrono::milliseconds kCheckpointEvery{20};
  static constexpr int kWriterCheckpointPages = 10000;

  // Opens or creates the database and migrates it; none (with the reason in *error) when the
  // file cannot be opened or migrated. A lock held by another process is waited for up to
  // busyTimeoutMs; then the writes queued meanwhile fail (503, and the phones try again).
  static std::unique_ptr<SqliteStore> Open(const std::string& path, ErrorSink onError, std::string* error,
                                           int readers = 4, int busyTimeoutMs = kBusyTimeoutMs);
  ~SqliteStore() override;

  StoreStatus Ping() override;
  JoinOutcome Join(const std::string& code, const std::string& username, const std::string& tokenHash,
                   const std::string& address, std::int64_t nowMs, const JoinLimits& limits) override;
  std::optional<Participant> FindParticipant(const std::string& tokenHash, StoreStatus* status) override;
  SubmitOutcome Submit(const std::string& tokenHash, const RunRecord& run) override;
  std::optional<QuizSetRecord> QuizSet(const std::string& storyId, StoreStatus* status) override;
  StoreStatus StoreTrace(const TraceRecord& trace) override;

  StoreStatus AddTeacher(const std::string& name, const std::string& passwordHash) override;
  std::optional<TeacherRecord> FindTeacher(const std::string& name, StoreStatus* status) override;
  StoreStatus OpenTeacherSession(const std::string& tokenHash, std::int64_t teacherId, const std::string& csrf,
                                 std::int64_t expiresMs) override;
  std::optional<TeacherSession> FindTeacherSession(const std::string& tokenHash, std::int64_t nowMs,
                                                   StoreStatus* status) override;
  StoreStatus CloseTeacherSession(const std::string& tokenHash) override;
  StoreStatus ChangeTeacherPassword(std::int64_t teacherId, const std::string& passwordHash,
                                    const std::string& keepSessionHash) override;

  std::optional<ClassRecord> CreateClass(std::int64_t teacherId, const ClassDraft& draft, const std::string& code,
                                         const std::function<std::string()>& nextCode, std::int64_t nowMs,
                                         StoreStatus* status) override;
  std::vector<ClassRecord> Classes(std::int64_t teacherId, StoreStatus* status) override;
  std::optional<ClassRecord> Class(std::int64_t teacherId, std::int64_t classId, StoreStatus* status) override;
  std::optional<ClassRecord> ClassByCode(const std::string& code, StoreStatus* status) override;
  StoreStatus CloseClass(std::int64_t teacherId, std::int64_t classId) override;
  StoreStatus DeleteClass(std::int64_t teacherId, std::int64_t classId) override;
  StoreStatus RevokePupil(std::int64_t teacherId, std::int64_t classId, std::int64_t participantId) override;
  StoreStatus RevokeClass(std::int64_t teacherId, std::int64_t classId) override;
  std::vector<PupilRow> Pupils(std::int64_t classId, StoreStatus* status) override;
  std::vector<LeaderRow> Leaderboard(std::int64_t classId, StoreStatus* status) override;
  std::vector<RunRecord> Runs(std::int64_t classId, std::int64_t participantId, StoreStatus* status) override;
  std::vector<ExportRow> Export(std::int64_t classId, StoreStatus* status) override;
  std::vector<TraceRecord> Traces(std::int64_t classId, std::int64_t participantId, StoreStatus* status) override;
  std::optional<int> PublishQuizSet(const std::string& storyId,
                                    const std::function<std::string(int version)>& jsonOfVersion, std::int64_t nowMs,
                                    StoreStatus* status) override;
  std::vector<QuizSetRecord> QuizSets(StoreStatus* status) override;

 private:
  using Op = std::function<void(SqliteDb&)>;
  struct Job;

  SqliteStore(std::string path, ErrorSink onError);
  // Runs op in the writer's next group; true once it is committed, false when it or the
  // commit failed (then nothing of it stays).
  bool Write(Op op);
  // Runs op on a reader connection; false when it failed.
  bool Read(const Op& op);
  void WriterLoop();
  // Runs the group's writes and commits; the outcome of each is set in `ok`. False when
  // nothing was committed.
  bool RunGroup(const std::vector<Job*>& group, std::vector<bool>& ok);
  // Answers the callers of committed groups, beside the writer, which meanwhile runs the
  // next group: waking a hundred waiting request threads one by one costs about as much as
  // running their writes.
  void AnswerLoop();
  void Report(const std::string& what);

  std::string path_;
  ErrorSink onError_;
  std::unique_ptr<SqliteDb> writerDb_;
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::thread writer_;

  struct Answered {
    std::vector<Job*> jobs;
    std::vector<bool> ok;
  };
  std::mutex answerMutex_;
  std::condition_variable answerWake_;
  std::deque<Answered> answers_;
  bool writerDone_ = false;
  std::thread answerer_;

  // Copies what the WAL holds into the database file, on a connection of its own, so that
  // the writer's commits do not wait for that copy and its fsync (see CheckpointLoop).
  void CheckpointLoop();
  std::unique_ptr<SqliteDb> checkpointDb_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool committedSinceCheckpoint_ = false;
  bool checkpointStop_ = false;
  std::thread checkpointer_;

  std::mutex readerMutex_;
  std::condition_variable readerWake_;
  std::vector<std::unique_ptr<SqliteDb>> idleReaders_;
};

}  // namespace qor::server
