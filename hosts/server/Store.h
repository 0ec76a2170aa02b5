#pragma once
// What the class competition server keeps: teachers and their login sessions, classes with
// their short codes, pupils (participants) with the hash of their token, the runs they posted
// (one row per session id), published quiz sets, trace batches and join attempts.
//
// The store is the only place that holds state: a server process keeps nothing another would
// need, so several processes can serve one database. Every operation is safe to call from any
// request thread, blocks until it is done, and never throws: a database that is locked, full
// or gone comes back as StoreStatus::Failed (the caller answers 503 and the phone tries again).
// A write that returned anything but Failed is committed (durable) when the call returns.
//
// Times are milliseconds since the Unix epoch (UTC); tokens arrive here only as hashes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor::server {

enum class StoreStatus {
  Ok,
  NotFound,      // no such code, class, pupil or set
  Closed,        // the class is closed (or its event is over)
  Unauthorized,  // unknown or revoked token
  Conflict,      // taken: a name, a code, or a session id of another pupil
  Limited,       // too many attempts
  Failed,        // the database failed; nothing was changed
};

struct ClassRecord {
  std::int64_t id = 0;
  std::int64_t teacherId = 0;
  std::string code;  // upper case, as shown to the pupils
  std::string name, school, eventName, endsAt;
  bool closed = false;
  std::int64_t createdMs = 0;
  int pupils = 0;  // pupils not revoked
};

struct ClassDraft {
  std::string name, school, eventName, endsAt;
};

struct JoinLimits {
  int failuresPerAddress = 20;  // failed attempts from one address within the window
  int attemptsPerCode = 120;    // attempts on one code within the window
  int windowSeconds = 600;
};

struct JoinOutcome {
  StoreStatus status = StoreStatus::Failed;
  ClassRecord classInfo;
  std::int64_t participantId = 0;
  std::string acceptedName;
};

// The pupil a token belongs to.
struct Participant {
  std::int64_t id = 0;
  std::int64_t classId = 0;
  std::string username;
  std::string className;
  bool revoked = false;
  bool classClosed = false;
};

// What the server keeps of one posted package: the figures it scored, and the package text.
struct RunRecord {
  std::string sessionId;
  bool final = false;
  std::string storyId;
  int chapter = 0;
  bool completed = false;
  std::string difficulty;
  std::string startedAt, endedAt;
  double distanceM = 0;
  int durationS = 0;
  int steps = 0;
  int challengesWon = 0;
  int challenges = 0;
  int quizCorrect = 0, quizTotal = 0;
  int points = 0;  // computed by the server
  std::int64_t receivedMs = 0;
  std::string packageJson;
};

enum class SubmitKind {
  Stored,         // new, or replaced a snapshot of the same run
  RepeatedFinal,  // the run's final was already stored: nothing changed
  AfterFinal,     // a snapshot of a run whose final is stored: ignored
  ClassClosed,    // the class no longer takes results: nothing stored
};

struct SubmitOutcome {
  StoreStatus status = StoreStatus::Failed;
  SubmitKind kind = SubmitKind::Stored;
  int points = 0;  // the points stored for the run
  std::string className;
};

struct QuizSetRecord {
  std::string storyId;
  int version = 0;
  std::string json;  // the set as the phones get it
  std::int64_t publishedMs = 0;
};

struct TraceRecord {
  std::string sessionId;
  std::int64_t seq = 0;
  bool final = false;
  std::optional<std::int64_t> participantId;
  std::string body;
  std::int64_t receivedMs = 0;  // set by the store
};

struct TeacherRecord {
  std::int64_t id = 0;
  std::string name;
  std::string passwordHash;
};

struct TeacherSession {
  std::int64_t teacherId = 0;
  std::string teacherName;
  std::string csrf;
};

struct PupilRow {
  std::int64_t id = 0;
  std::string username;
  bool revoked = false;
  std::int64_t joinedMs = 0;
};

struct LeaderRow {
  std::int64_t participantId = 0;
  std::string username;
  int runs = 0;        // final runs counted
  int points = 0;      // their points together
  double distanceM = 0;
  int bestPoints = 0;
};

// A run with the pupil's name, for the CSV export.
struct ExportRow {
  std::string username;
  RunRecord run;
};

class Store {
 public:
  virtual ~Store() = default;

  virtual StoreStatus Ping() = 0;

  // ---- pupils
  // Checks the limits, finds the open class of the code and adds the pupil with this token hash.
  // A name already used in the class gets " 2", " 3", ... appended.
  virtual JoinOutcome Join(const std::string& code, const std::string& username, const std::string& tokenHash,
                           const std::string& address, std::int64_t nowMs, const JoinLimits& limits) = 0;
  virtual std::optional<Participant> FindParticipant(const std::string& tokenHash, StoreStatus* status) = 0;
  // Idempotent by session id (see SubmitKind); Unauthorized for an unknown or revoked token,
  // Conflict when the session id belongs to another pupil.
  virtual SubmitOutcome Submit(const std::string& tokenHash, const RunRecord& run) = 0;
  virtual std::optional<QuizSetRecord> QuizSet(const std::string& storyId, StoreStatus* status) = 0;
  virtual StoreStatus StoreTrace(const TraceRecord& trace) = 0;

  // ---- teachers
  virtual StoreStatus AddTeacher(const std::string& name, const std::string& passwordHash) = 0;
  virtual std::optional<TeacherRecord> FindTeacher(const std::string& name, StoreStatus* status) = 0;
  virtual StoreStatus OpenTeacherSession(const std::string& tokenHash, std::int64_t teacherId,
                                         const std::string& csrf, std::int64_t expiresMs) = 0;
  virtual std::optional<TeacherSession> FindTeacherSession(const std::string& tokenHash, std::int64_t nowMs,
                                                           StoreStatus* status) = 0;
  virtual StoreStatus CloseTeacherSession(const std::string& tokenHash) = 0;
  // Replaces the teacher's password hash and ends every other login of theirs (all but the
  // session of keepSessionHash), so a login someone else still holds stops working.
  virtual StoreStatus ChangeTeacherPassword(std::int64_t teacherId, const std::string& passwordHash,
                                            const std::string& keepSessionHash) = 0;

  // ---- classes (a teacher reaches only their own)
  // With `code` empty a fresh code is drawn from `nextCode` until one is free.
  virtual std::optional<ClassRecord> CreateClass(std::int64_t teacherId, const ClassDraft& draft,
                                                 const std::string& code,
                                                 const std::function<std::string()>& nextCode,
                                                 std::int64_t nowMs, StoreStatus* status) = 0;
  virtual std::vector<ClassRecord> Classes(std::int64_t teacherId, StoreStatus* status) = 0;
  virtual std::optional<ClassRecord> Class(std::int64_t teacherId, std::int64_t classId, StoreStatus* status) = 0;
  virtual std::optional<ClassRecord> ClassByCode(const std::string& code, StoreStatus* status) = 0;
  virtual StoreStatus CloseClass(std::int64_t teacherId, std::int64_t classId) = 0;
  virtual StoreStatus DeleteClass(std::int64_t teacherId, std::int64_t classId) = 0;
  virtual StoreStatus RevokePupil(std::int64_t teacherId, std::int64_t classId, std::int64_t participantId) = 0;
  virtual StoreStatus RevokeClass(std::int64_t teacherId, std::int64_t classId) = 0;
  virtual std::vector<PupilRow> Pupils(std::int64_t classId, StoreStatus* status) = 0;
  virtual std::vector<LeaderRow> Leaderboard(std::int64_t classId, StoreStatus* status) = 0;
  virtual std::vector<RunRecord> Runs(std::int64_t classId, std::int64_t participantId, StoreStatus* status) = 0;
  virtual std::vector<ExportRow> Export(std::int64_t classId, StoreStatus* status) = 0;
  // The trace batches of a pupil's runs, oldest first: those posted with the pupil's token,
  // and those posted without a token for a session id of one of the pupil's runs.
  virtual std::vector<TraceRecord> Traces(std::int64_t classId, std::int64_t participantId, StoreStatus* status) = 0;

  // ---- quiz sets
  // Stores the set as the next version of the story's set; gives that version.
  virtual std::optional<int> PublishQuizSet(const std::string& storyId,
                                            const std::function<std::string(int version)>& jsonOfVersion,
                                            std::int64_t nowMs, StoreStatus* status) = 0;
  virtual std::vector<QuizSetRecord> QuizSets(StoreStatus* status) = 0;
};

}  // namespace qor::server
