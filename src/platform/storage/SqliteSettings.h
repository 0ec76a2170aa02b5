#pragma once
// Stored settings in an SQLite database: one row per key with its kind (integer, float,
// text). Changes are kept in memory until Save(), which writes them in one transaction, so
// a crash between saves leaves the last saved state intact. WAL journal, full sync on
// commit. Deleted content is overwritten when its pages are reused or freed; the log is
// moved into the database and emptied on close and by Scrub().
//
// A row of a kind this version does not know is kept as it is (and counts for HasKey), so
// nothing a later version wrote is lost by a save. A database that turns out damaged while
// it is written (SQLite reports it corrupt) is kept aside under a numbered ".damaged" name
// and a new one takes its place with every setting; Save() is true only when the changes
// are on disk.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/services/Settings.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qor::platform {

class Log;

class SqliteSettings : public Settings {
 public:
  // The database file and the log files SQLite keeps beside it.
  static constexpr std::array<const char*, 3> kFileSuffixes = {"", "-wal", "-shm"};

  // Opens (creating when missing) the database at `path`; nullptr with a reason in `error`
  // when it cannot be opened or is not a whole settings database (the full integrity check
  // runs, as a damaged index can pass the quick one and still refuse every write).
  // `damaged` tells the two apart: true only when the file itself is no database or is
  // corrupt, false when it could not be reached (locked by another process, no permission).
  static std::unique_ptr<SqliteSettings> Open(const std::string& path, std::string* error = nullptr,
                                              bool* damaged = nullptr);
  // Puts a new database in place of the damaged one at `path`, carrying over every row that
  // can still be read; the damaged files are kept under DamagedPath(path), which goes to
  // `keptAs`. `carried` gets the number of rows carried over. nullptr with a reason when no
  // new database could be made (the damaged one is then left where it is).
  static std::unique_ptr<SqliteSettings> Recover(const std::string& path, std::string* keptAs = nullptr,
                                                 std::string* error = nullptr, std::size_t* carried = nullptr);
  // The first of "<path>.damaged", "<path>.damaged.2", ".3" ... that none of the database's
  // files uses yet: an earlier damaged copy is never replaced.
  static std::string DamagedPath(const std::string& path);

  ~SqliteSettings() override;
  SqliteSettings(const SqliteSettings&) = delete;
  SqliteSettings& operator=(const SqliteSettings&) = delete;

  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key, int defaultValue = 0) const override;
  float GetFloat(const std::string& key, float defaultValue = 0) const override;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
  void SetInt(const std::string& key, int value) override;
  void SetFloat(const std::string& key, float value) override;
  void SetString(const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;
  bool Save() override;
  // Saves, then moves the log into the database and empties it, so a value that was just
  // replaced is gone from the files at once (not only at close).
  bool Scrub();

  // Where a damaged database that is replaced while running is reported (a warning).
  void SetLog(Log* log) { log_ = log; }

  // A stored value of a kind this version does not read: the kind number and the value as
  // text (its bytes, or a number in decimal).
  struct ForeignValue {
    long long kind = 0;
    std::string text;
  };
  std::optional<ForeignValue> Foreign(const std::string& key) const;
  // No key at all, of any kind.
  bool IsEmpty() const { return values_.empty() && foreign_.empty(); }

  const std::string& path() const { return path_; }
  // Reason of the last failed Save().
  const std::string& lastError() const { return lastError_; }
  // Changes not yet saved.
  bool HasUnsavedChanges() const { return clearAll_ || !pending_.empty(); }

 private:
  using Value = std::variant<int, float, std::string>;
  enum Kind : int { kInt = 0, kFloat = 1, kText = 2 };
  // A row kept as SQLite read it: its kind and its value, written back unchanged.
  struct Raw {
    long long kind = 0;
    std::shared_ptr<sqlite3_value> value;
  };
  using Values = std::map<std::string, Value>;
  using RawRows = std::map<std::string, Raw>;

  SqliteSettings(sqlite3* db, std::string path);
  bool Prepare(std::string* error);
  bool LoadAll(std::string* error);
  // Reads every row it can into `values` and `foreign`; false (the rows before the fault
  // kept) when the reading stopped early.
  static bool ReadRows(sqlite3* db, Values& values, RawRows& foreign, std::string* error);
  // The rows of the damaged database at `path` that can still be read.
  static void Salvage(const std::string& path, Values& values, RawRows& foreign);
  // Writes `values` and `foreign` into a new, owner-only database at `fresh`.
  static bool WriteNew(const std::string& fresh, const Values& values, const RawRows& foreign, std::string* error);
  // Keeps the files at `path` aside under DamagedPath(path) and moves those of `fresh` in.
  static bool SwapIn(const std::string& path, const std::string& fresh, std::string* keptAs, std::string* error);
  bool WriteAll(std::string* error);
  static void BindValue(sqlite3_stmt* st, const Value& value);
  bool Exec(const char* sql, std::string* error);
  bool WritePending(std::string* error, int* code);
  // After a write found the file corrupt: the same settings in a new database.
  bool ReplaceDamaged(const std::string& why);
  void CloseWithoutCheckpoint();
  void Set(const std::string& key, Value v);
  const Value* Find(const std::string& key) const;
  template <class T>
  T Get(const std::string& key, const T& d) const {
    const Value* v = Find(key);
    if (!v) return d;
    if (auto* t = std::get_if<T>(v)) return *t;
    return d;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  std::string path_;
  std::string lastError_;
  Log* log_ = nullptr;
  Values values_;                                         // the current view, saved or not
  RawRows foreign_;                                       // rows of kinds this version does not read
  std::map<std::string, std::optional<Value>> pending_;  // unsaved changes; nullopt = deleted
  bool clearAll_ = false;
};

}  // namespace qor::platform
