/*
 * Wraps one SQLite connection and its prepared statements, and turns SQLite's error codes into
 * SqliteError. Prepare hands out a cached statement, Bind fills it, and Step or Run executes it,
 * with the column readers valid while Step returns true. The connection owns its statements, so
 * preparing the same SQL again resets the one a caller may still be reading. It is opened without
 * SQLite's own mutex, so two threads must not use it at once.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

namespace qor::server {

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  // The low byte is the primary code: 2067, a unique constraint, becomes 19, SQLITE_CONSTRAINT.
  const int code = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_NOMEM;
  throw SqliteError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), code);
}

void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK) Fail(db, what);
}

}  // namespace

SqliteStatement::~SqliteStatement() { sqlite3_finalize(st_); }

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
  Check(db_, sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  Check(db_, sqlite3_bind_int64(st_, index, value), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
  Check(db_, sqlite3_bind_double(st_, index, value), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  Check(db_, sqlite3_bind_null(st_, index), "bind");
  return *this;
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Ends the failed execution before throwing; sqlite3_reset reports the same error again, so Fail
  // still finds it.
  sqlite3_reset(st_);
  Fail(db_, "step");
}

void SqliteStatement::Run() {
  while (Step()) {
  }
  Reset();
}

// sqlite3_reset alone keeps the bindings, and a parameter left unbound next time would reuse its
// old value.
void SqliteStatement::Reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(st_, column); }
double SqliteStatement::Real(int column) const { return sqlite3_column_double(st_, column); }
bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(st_, column) == SQLITE_NULL; }

std::string SqliteStatement::Text(int column) const {
  // Fetch the text before its length, as the call may convert the value. NULL reads as empty text;
  // IsNull tells them apart.
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
  return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st_, column))) : std::string();
}

SqliteDb::SqliteDb(const std::string& path, bool create) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // Copy the message before closing, which frees it. The handle must be closed here, since a
    // throwing constructor runs no destructor.
    const std::string what = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(what, code);
  }
  sqlite3_extended_result_codes(db_, 1);
}

SqliteDb::~SqliteDb() {
  // Statements go first: sqlite3_close refuses while any is not finalised.
  statements_.clear();
  sqlite3_close(db_);
}

SqliteStatement& SqliteDb::Prepare(const std::string& sql) {
  if (auto it = statements_.find(sql); it != statements_.end()) {
    it->second->Reset();
    return *it->second;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
      SQLITE_OK)
    Fail(db_, "prepare");
  // The slot is made only after a successful prepare, so bad SQL leaves no empty entry behind.
  auto& slot = statements_[sql];
  slot = std::make_unique<SqliteStatement>(db_, st);
  return *slot;
}

void SqliteDb::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string what = message ? message : "exec";
    sqlite3_free(message);
    throw SqliteError(what, sqlite3_extended_errcode(db_) & 0xff);
  }
}

std::int64_t SqliteDb::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int SqliteDb::Changes() const { return sqlite3_changes(db_); }

}  // namespace qor::server
