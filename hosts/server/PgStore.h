#pragma once
// The store on a PostgreSQL database (libpqxx), for classes beyond one machine: several
// qor-server processes can serve one database at once, because all state is in it. Each
// operation is one transaction on a connection of a small pool (committed before the call
// returns; PostgreSQL's synchronous commit makes it durable). Races between processes are
// settled in the database: per-code advisory locks for joins and quiz versions, a conditional
// upsert for runs, unique keys for codes and names.
//
// Session posts, the bulk of the traffic, are committed in groups: `writers` threads, each on
// a connection of its own, take every post that has queued and store them in one transaction
// (one statement per post), so a burst of posts shares one commit and its WAL flush. Should a
// post fail, the group runs again with a savepoint around each post, so that it fails alone.
//
// The schema is migrated in code when the store opens (table schema_migrations, under an
// advisory lock, so processes starting together migrate once).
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

class PgStore : public Store {
 public:
  using ErrorSink = std::function<void(const std::string&)>;
  static constexpr int kSchemaVersion = 2;

  // `url`: a libpq connection URI (postgresql://user@host:port/db, or with ?host=/socket/dir).
  static constexpr int kConnections = 12;
  static constexpr int kWriters = 4;
  static constexpr std::size_t kMaxGroup = 512;
  static std::unique_ptr<PgStore> Open(const std::string& url, ErrorSink onError, std::string* error,
                                       int connections = kConnections, int writers = kWriters);
  ~PgStore() override;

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
  class Tx;
  struct Connection;  // one libpqxx connection
  struct SubmitJob;
  explicit PgStore(std::string url, ErrorSink onError);
  // Runs op in one transaction on a pooled connection and commits; false when anything failed
  // (then nothing of it stays). A broken connection is replaced on its next use.
  bool Transact(const std::function<void(Tx&)>& op);
  // A change to one of the teacher's classes, in one transaction: NotFound when it is not theirs.
  StoreStatus OnOwnClass(std::int64_t teacherId, std::int64_t classId, const std::function<StoreStatus(Tx&)>& change);
  std::unique_ptr<Connection> Connect();
  void Report(const std::string& what);
  void WriterLoop(std::unique_ptr<Connection> c);
  // Stores the group's posts in one transaction; answers each job (its outcome and done).
  void RunGroup(std::unique_ptr<Connection>& c, std::vector<SubmitJob*>& group);

  std::string url_;
  ErrorSink onError_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int size_ = 0;

  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::deque<SubmitJob*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> writers_;
};

}  // namespace qor::server
