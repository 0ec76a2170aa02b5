/*
 * Holds the whole settings table in memory and uses SQLite only to load it and to write changes
 * back. Open checks the file, prepares the two write statements and fills the maps; setters then
 * change the current view and record the same change as pending, and Save replays the pending
 * changes in one transaction. When a write reports corruption, or a caller asks for Recover, a
 * complete database is first built under a ".new" name and then renamed into place, with the
 * damaged files moved aside. Failures are sorted by SQLite's result code, which has to be read
 * before another call on the same connection replaces it.
 */
#include "platform/storage/SqliteSettings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"
#include "platform/services/Files.h"

namespace qor::platform {

namespace {

void SetError(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

// Reads the connection's current message, so it must run before any further call on `db`. A null
// `db` is what sqlite3_open_v2 leaves when it cannot allocate the connection.
std::string DbError(sqlite3* db, const std::string& what) {
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// The primary result code of the connection's last failure.
int PrimaryCode(sqlite3* db) { return db ? sqlite3_errcode(db) & 0xff : SQLITE_NOMEM; }

// Expects a primary code: an extended one such as 267 (SQLITE_CORRUPT_VTAB) matches only after
// PrimaryCode masks it to 11, SQLITE_CORRUPT.
bool IsDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// Runs a statement that returns one text row (a pragma) and gives that text.
std::optional<std::string> QueryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::string> out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    out = t ? std::string(t) : std::string();
  }
  // Finalizing repeats the code of a failed step, so after a nullopt the caller can still read the
  // reason from the connection.
  sqlite3_finalize(st);
  return out;
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Renames the database files of `from` (those that exist) to the same files of `to`.
bool MoveDatabaseFiles(const std::string& from, const std::string& to, std::string* error) {
  for (const char* suffix : SqliteSettings::kFileSuffixes) {
    const std::string source = from + suffix;
    // A missing log file is normal after a clean close, so it is skipped and not treated as a
    // failure. A failed rename stops the loop, and files already moved stay moved.
    if (!Exists(source)) continue;
    if (::rename(source.c_str(), (to + suffix).c_str()) != 0) {
      SetError(error, "cannot rename " + source + ": " + std::strerror(errno));
      return false;
    }
  }
  return true;
}

void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : SqliteSettings::kFileSuffixes) ::unlink((path + suffix).c_str());
}

// A float setting read back; a stored number beyond the float range becomes an infinity of
// its sign rather than an undefined conversion.
float ToFloat(double d) {
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX)) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

}  // namespace

std::unique_ptr<SqliteSettings> SqliteSettings::Open(const std::string& path, std::string* error, bool* damaged) {
  if (damaged) *damaged = false;
  // Only a file that is no database or is corrupt counts as damaged; a busy or locked one
  // is healthy and must be left where it is.
  auto noteDamage = [damaged](sqlite3* d) {
    if (damaged) *damaged = IsDamage(PrimaryCode(d));
  };
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // SQLite usually hands out a connection even when opening fails, so it is closed here after its
  // message is read. `damaged` stays false, as the content has not been looked at yet.
  if (rc != SQLITE_OK) {
    SetError(error, DbError(db, "cannot open " + path));
    sqlite3_close(db);
    return nullptr;
  }
  // From here the object owns `db`, and each early return closes it through the destructor.
  // Messages and damage codes must therefore be taken before returning.
  std::unique_ptr<SqliteSettings> s(new SqliteSettings(db, path));
  sqlite3_busy_timeout(db, 2000);
  // Reading the journal mode is the first access to the file: a file that is not a
  // database fails here.
  auto mode = QueryText(db, "PRAGMA journal_mode=WAL");
  if (!mode || *mode != "wal") {
    SetError(error, DbError(db, "cannot use the write-ahead log in " + path));
    noteDamage(db);
    return nullptr;
  }
  // The full check: an index that no longer matches its table passes the quick check, yet
  // every write of the rows it misses fails.
  auto check = QueryText(db, "PRAGMA integrity_check(20)");
  // A sound database gives the single row "ok"; otherwise the first row describes a fault, and
  // that text becomes the reason.
  if (!check || *check != "ok") {
    SetError(error, "damaged settings database " + path + ": " + (check ? *check : sqlite3_errmsg(db)));
    if (check) {
      if (damaged) *damaged = true;  // the check ran and found faults
    } else {
      noteDamage(db);
    }
    return nullptr;
  }
  // The order matters: the statements in Prepare compile only once the table exists. The chain
  // stops at the first failure, so noteDamage sees that step's code. `value` has no declared type,
  // which lets SQLite keep each value in the form it was bound.
  if (!s->Exec("PRAGMA synchronous=FULL", error) || !s->Exec("PRAGMA secure_delete=ON", error) ||
      !s->Exec("CREATE TABLE IF NOT EXISTS settings ("
               "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
               error) ||
      !s->Prepare(error) || !s->LoadAll(error)) {
    noteDamage(db);
    return nullptr;
  }
  return s;
}

std::string SqliteSettings::DamagedPath(const std::string& path) {
  for (int n = 1;; ++n) {
    std::string candidate = path + ".damaged";
    if (n > 1) candidate.append(".").append(std::to_string(n));
    bool used = false;
    // One leftover file is enough to make a name used. If only "s.damaged-wal" exists, "s.damaged"
    // is passed over and "s.damaged.2" is tried, so a log never ends up beside a database it does
    // not belong to.
    for (const char* suffix : kFileSuffixes) used = used || Exists(candidate + suffix);
    if (!used) return candidate;
  }
}

void SqliteSettings::Salvage(const std::string& path, Values& values, RawRows& foreign) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file stays missing. The result of ReadRows is ignored on
  // purpose, since the rows read before a fault are what is wanted.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    // The damaged file stays as it was found: nothing of its log is moved into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ReadRows(db, values, foreign, nullptr);
  }
  sqlite3_close(db);
}

bool SqliteSettings::WriteNew(const std::string& fresh, const Values& values, const RawRows& foreign,
                              std::string* error) {
  // Needed for O_EXCL below, which refuses a path that already exists.
  RemoveDatabaseFiles(fresh);  // left by an attempt that was cut short
  // Owner-only from its first byte; SQLite gives its log files the same mode.
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, "cannot create " + fresh + ": " + std::strerror(errno));
    return false;
  }
  ::close(fd);
  // SQLite takes the empty file as a new database, so Open creates the table and loads nothing.
  // The given maps then become its view, and WriteAll stores them.
  auto s = Open(fresh, error);
  if (s) {
    s->values_ = values;
    s->foreign_ = foreign;
  }
  if (!s || !s->WriteAll(error)) {
    // The connection is closed before its files are removed.
    s.reset();
    RemoveDatabaseFiles(fresh);
    return false;
  }
  return true;  // closing moves the log into the new file
}

bool SqliteSettings::SwapIn(const std::string& path, const std::string& fresh, std::string* keptAs,
                            std::string* error) {
  const std::string aside = DamagedPath(path);
  // The old files go first: their names must be free, and an old log left at `path` would sit
  // beside the new database. Between the two moves there is no database at `path`.
  if (!MoveDatabaseFiles(path, aside, error) || !MoveDatabaseFiles(fresh, path, error)) return false;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "settings.sqlite3" has an empty parent path, which stands for the current
  // folder.
  Files::SyncFolder(folder.empty() ? "." : folder);
  if (keptAs) *keptAs = aside;
  return true;
}

std::unique_ptr<SqliteSettings> SqliteSettings::Recover(const std::string& path, std::string* keptAs,
                                                        std::string* error, std::size_t* carried) {
  Values values;
  RawRows foreign;
  Salvage(path, values, foreign);
  const std::string fresh = path + ".new";
  if (!WriteNew(fresh, values, foreign, error) || !SwapIn(path, fresh, keptAs, error)) return nullptr;
  if (carried) *carried = values.size() + foreign.size();
  return Open(path, error);
}

SqliteSettings::SqliteSettings(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

// Statements are finalized first because sqlite3_close refuses a connection that still has some.
// All handles may be null here, after CloseWithoutCheckpoint or a swap in ReplaceDamaged, and
// SQLite ignores null in these calls.
SqliteSettings::~SqliteSettings() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_close(db_);
}

void SqliteSettings::CloseWithoutCheckpoint() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  // Cleared so that the destructor does not release them twice; a null `db_` also tells Save and
  // Scrub that nothing is open.
  upsert_ = erase_ = nullptr;
  if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db_);
  db_ = nullptr;
}

bool SqliteSettings::Exec(const char* sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    SetError(error, std::string(sql) + ": " + (msg ? msg : sqlite3_errmsg(db_)));
    sqlite3_free(msg);
    return false;
  }
  return true;
}

bool SqliteSettings::Prepare(std::string* error) {
  // Both statements take the key as ?1, which lets Start serve either. The upsert changes an
  // existing row in place.
  if (sqlite3_prepare_v2(db_,
                         "INSERT INTO settings(key, kind, value) VALUES(?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                         -1, &upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?1", -1, &erase_, nullptr) != SQLITE_OK) {
    SetError(error, DbError(db_, "cannot prepare the settings statements"));
    return false;
  }
  return true;
}

bool SqliteSettings::ReadRows(sqlite3* db, Values& values, RawRows& foreign, std::string* error) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM settings", -1, &st, nullptr) != SQLITE_OK) {
    SetError(error, DbError(db, "cannot read the settings"));
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The text is fetched before its length, as the fetch may convert the value. Using the byte
    // count keeps keys that contain zero bytes whole.
    std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    const long long kind = sqlite3_column_int64(st, 1);
    switch (kind) {
      case kInt: values[key] = static_cast<int>(sqlite3_column_int64(st, 2)); break;
      case kFloat: values[key] = ToFloat(sqlite3_column_double(st, 2)); break;
      case kText: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        values[key] = std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 2)));
        break;
      }
      default: {
        // A kind this version does not know: kept as it is.
        std::shared_ptr<sqlite3_value> raw(sqlite3_value_dup(sqlite3_column_value(st, 2)), sqlite3_value_free);
        // The duplicate is needed because a column's value is valid only until the next step.
        if (raw) foreign[key] = Raw{kind, std::move(raw)};
        break;
      }
    }
  }
  sqlite3_finalize(st);
  // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that the last row was
  // reached.
  if (rc != SQLITE_DONE) {
    SetError(error, DbError(db, "cannot read the settings"));
    return false;
  }
  return true;
}

bool SqliteSettings::LoadAll(std::string* error) {
  if (!ReadRows(db_, values_, foreign_, error)) {
    // A partial read must not pass for the full settings, so the rows read so far are dropped.
    values_.clear();
    foreign_.clear();
    return false;
  }
  return true;
}

const SqliteSettings::Value* SqliteSettings::Find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool SqliteSettings::HasKey(const std::string& key) const { return Find(key) != nullptr || foreign_.count(key) != 0; }
// The typed getters do not convert: with 5 stored as an integer, GetFloat(key, 1.5f) returns 1.5.
// A foreign row also gives the default, although HasKey is true for it.
int SqliteSettings::GetInt(const std::string& key, int d) const { return Get<int>(key, d); }
float SqliteSettings::GetFloat(const std::string& key, float d) const { return Get<float>(key, d); }
std::string SqliteSettings::GetString(const std::string& key, const std::string& d) const {
  return Get<std::string>(key, d);
}

std::optional<SqliteSettings::ForeignValue> SqliteSettings::Foreign(const std::string& key) const {
  auto it = foreign_.find(key);
  if (it == foreign_.end()) return std::nullopt;
  // Read from a copy: taking the text of a number would change the kept value's form.
  std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)> copy(sqlite3_value_dup(it->second.value.get()),
                                                                sqlite3_value_free);
  ForeignValue out{it->second.kind, {}};
  if (!copy) return out;
  const bool blob = sqlite3_value_type(copy.get()) == SQLITE_BLOB;
  const void* bytes = blob ? sqlite3_value_blob(copy.get()) : sqlite3_value_text(copy.get());
  // The length is asked for after the text or blob call, because a conversion sets it: the integer
  // 42 becomes "42" with length 2. An SQL NULL gives no bytes and leaves the text empty.
  if (bytes) out.text.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_value_bytes(copy.get())));
  return out;
}

void SqliteSettings::Set(const std::string& key, Value v) {
  // A key lives in either `values_` or `foreign_`, not in both; otherwise WriteAll would write the
  // kept row over the new value.
  foreign_.erase(key);
  values_[key] = v;
  pending_[key] = std::move(v);
}
void SqliteSettings::SetInt(const std::string& key, int v) { Set(key, v); }
void SqliteSettings::SetFloat(const std::string& key, float v) { Set(key, v); }
void SqliteSettings::SetString(const std::string& key, const std::string& v) { Set(key, v); }

void SqliteSettings::DeleteKey(const std::string& key) {
  foreign_.erase(key);
  values_.erase(key);
  // The empty entry makes WritePending run the DELETE statement for this key, and replaces an
  // unsaved Set of it.
  pending_[key] = std::nullopt;
}

void SqliteSettings::DeleteAll() {
  values_.clear();
  foreign_.clear();
  // Earlier changes are pointless once the table is emptied. After SetInt("a", 1), DeleteAll and
  // SetInt("b", 2), only "b" is pending, and it is written after the clearing.
  pending_.clear();
  clearAll_ = true;
}

void SqliteSettings::BindValue(sqlite3_stmt* st, const Value& value) {
  if (auto* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(st, 2, kInt);
    sqlite3_bind_int64(st, 3, *i);
  } else if (auto* f = std::get_if<float>(&value)) {
    sqlite3_bind_int(st, 2, kFloat);
    sqlite3_bind_double(st, 3, static_cast<double>(*f));
  } else {
    const auto& t = std::get<std::string>(value);
    sqlite3_bind_int(st, 2, kText);
    // SQLITE_STATIC means SQLite does not copy the text, so `value` must stay alive and unchanged
    // until the statement has been stepped.
    sqlite3_bind_text(st, 3, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
  }
}

namespace {

// Runs the bound statement once; the reason names the key.
bool StepFor(sqlite3* db, sqlite3_stmt* st, const std::string& key, std::string* error) {
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(st);
    return true;
  }
  SetError(error, DbError(db, "cannot write setting '" + key + "'"));
  // The reset repeats the step's result code, so the connection still reports it.
  sqlite3_reset(st);
  return false;
}

void Start(sqlite3_stmt* st, const std::string& key) {
  // SQLite rejects bindings on a statement that has been stepped but not reset. Clearing also
  // drops pointers to the previous key's text. `key` must outlive the step, as it is not copied.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

}  // namespace

// Runs inside the transaction Save has begun. The failure code goes out through `code` because the
// caller's ROLLBACK would replace it on the connection.
bool SqliteSettings::WritePending(std::string* error, int* code) {
  auto fail = [&] {
    if (code) *code = PrimaryCode(db_);
    return false;
  };
  // Clearing comes before the pending entries, which were all made after DeleteAll and have to
  // survive it.
  if (clearAll_ && !Exec("DELETE FROM settings", error)) return fail();
  for (const auto& [key, value] : pending_) {
    sqlite3_stmt* st = value ? upsert_ : erase_;
    Start(st, key);
    if (value) BindValue(st, *value);
    if (!StepFor(db_, st, key, error)) return fail();
  }
  return true;
}

// Rewrites the table from both maps, regardless of what is pending; WriteNew uses it to fill a new
// database. Either all rows are committed or none.
bool SqliteSettings::WriteAll(std::string* error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = Exec("DELETE FROM settings", error);
  for (auto it = values_.begin(); ok && it != values_.end(); ++it) {
    Start(upsert_, it->first);
    BindValue(upsert_, it->second);
    ok = StepFor(db_, upsert_, it->first, error);
  }
  for (auto it = foreign_.begin(); ok && it != foreign_.end(); ++it) {
    Start(upsert_, it->first);
    sqlite3_bind_int64(upsert_, 2, it->second.kind);
    sqlite3_bind_value(upsert_, 3, it->second.value.get());
    ok = StepFor(db_, upsert_, it->first, error);
  }
  if (!ok || !Exec("COMMIT", error)) {
    // Passes no error string, so the reason of the first failure is kept.
    Exec("ROLLBACK", nullptr);
    return false;
  }
  Files::NoteDurableChange();
  return true;
}

bool SqliteSettings::Save() {
  if (!HasUnsavedChanges()) return true;
  if (!db_) {
    lastError_ = "the settings database " + path_ + " is not open";
    return false;
  }
  std::string error;
  int code = SQLITE_OK;
  if (!Exec("BEGIN IMMEDIATE", &error)) {
    lastError_ = error;
    // A lock or another passing fault leaves the pending changes in memory, so a later Save can
    // try them again.
    if (!IsDamage(PrimaryCode(db_))) return false;
    return ReplaceDamaged(error);
  }
  if (!WritePending(&error, &code) || !Exec("COMMIT", &error)) {
    // `code` is still SQLITE_OK when the rows were written but COMMIT failed. It must be read
    // before the ROLLBACK below.
    if (code == SQLITE_OK) code = PrimaryCode(db_);
    lastError_ = error;
    Exec("ROLLBACK", nullptr);
    if (!IsDamage(code)) return false;
    return ReplaceDamaged(error);
  }
  Files::NoteDurableChange();
  pending_.clear();
  clearAll_ = false;
  lastError_.clear();
  return true;
}

bool SqliteSettings::ReplaceDamaged(const std::string& why) {
  std::string error;
  const std::string fresh = path_ + ".new";
  // `values_` and `foreign_` already include the unsaved changes, so the new database is complete
  // without replaying `pending_`. Until it is fully written, the damaged one stays open and in
  // place.
  if (!WriteNew(fresh, values_, foreign_, &error)) {
    lastError_ = why + "; no new database could be made: " + error;
    return false;
  }
  // The damaged file is closed as it is, and its log stays beside it.
  CloseWithoutCheckpoint();
  std::string keptAs;
  // Only the new database is opened again: a swap cut short may have left no whole
  // database at the path, and later saves must not start an empty one there.
  const bool swapped = SwapIn(path_, fresh, &keptAs, &error);
  if (auto reopened = swapped ? Open(path_, &error) : nullptr) {
    // The handles here are null after the close, so `reopened` receives nulls and its destructor
    // closes nothing. This object keeps its own maps.
    std::swap(db_, reopened->db_);
    std::swap(upsert_, reopened->upsert_);
    std::swap(erase_, reopened->erase_);
  }
  // Covers both a failed swap and a failed reopening. The pending changes are kept, and later
  // saves report that the database is not open.
  if (!db_) {
    lastError_ = why + "; the damaged database could not be replaced: " + error;
    return false;
  }
  pending_.clear();
  clearAll_ = false;
  lastError_.clear();
  if (log_)
    log_->Warning("Storage: the settings database " + path_ + " cannot take writes (" + why + "); it is kept as " +
                  keptAs + " and a new one holds all " + std::to_string(values_.size() + foreign_.size()) +
                  " settings");
  return true;
}

bool SqliteSettings::Scrub() {
  if (!Save()) return false;
  // Save returns true without a connection when nothing is pending, so this has to be checked
  // separately.
  if (!db_) {
    lastError_ = "the settings database " + path_ + " is not open";
    return false;
  }
  // The truncating checkpoint needs other connections to be done with the log; if one still holds
  // it after the 2000 ms wait, the call reports busy and Scrub returns false, although the save
  // itself succeeded.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
    lastError_ = DbError(db_, "cannot move the log into " + path_);
    return false;
  }
  return true;
}

}  // namespace qor::platform
