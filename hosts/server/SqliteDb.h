#pragma once
// A thin owner of one SQLite connection for the server's store: statements prepared once and
// kept by their text, values bound by position (every query is parameterised; no text is ever
// pasted into SQL), and failures thrown as SqliteError inside the store only. The store catches
// them at each operation's edge, so nothing above it sees an exception.
//
//   auto& st = db.Prepare("SELECT id FROM classes WHERE code = ?1");
//   st.Bind(1, code);
//   if (st.Step()) id = st.Int(0);
//   st.Reset();            // or let the next Prepare of the same text reset it
//
// A connection is used by one thread at a time (the store's writer, or one reader at a time).
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qor::server {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  // The primary SQLite result code (SQLITE_BUSY, SQLITE_FULL, ...).
  int code() const { return code_; }

 private:
  int code_;
};

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  SqliteStatement& Bind(int index, bool value) { return Bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  SqliteStatement& Bind(int index, double value);
  SqliteStatement& BindNull(int index);
  // Binds each value to ?1, ?2, ... in order.
  template <class... T>
  SqliteStatement& BindAll(const T&... values) {
    int i = 0;
    (Bind(++i, values), ...);
    return *this;
  }

  // True while a row is there; false when done. Throws on failure.
  bool Step();
  // Runs a statement that returns no rows, then resets it.
  void Run();
  void Reset();

  std::int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* st_;
};

class SqliteDb {
 public:
  // Opens (creating when asked) the database file; throws SqliteError when it cannot.
  SqliteDb(const std::string& path, bool create);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // The statement of this text, prepared on first use and reset for a new run.
  SqliteStatement& Prepare(const std::string& sql);
  // Runs one or more statements without parameters (schema, pragmas, transactions).
  void Exec(const std::string& sql);
  std::int64_t LastInsertId() const;
  int Changes() const;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

}  // namespace qor::server
