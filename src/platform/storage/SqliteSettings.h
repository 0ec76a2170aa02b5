#pragma once
// Stored settings in an SQLite database: one row per key with its kind (integer, float,
// text). Changes are kept in memory until Save(), which writes them in one transaction, so
// a crash between saves leaves the last saved state intact. WAL journal, full sync on
// commit. Deleted content is overwritten when its pages are reused or freed; the log is
// moved into the database and emptied on close and by Scrub().
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/services/Settings.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qor::platform {

class SqliteSettings : public Settings {
 public:
  // Opens (creating when missing) the database at `path`; nullptr with a reason in `error`
  // when it cannot be opened or is not a readable settings database. `damaged` tells the
  // two apart: true only when the file itself is no database or is corrupt, false when it
  // could not be reached (locked by another process, no permission).
  static std::unique_ptr<SqliteSettings> Open(const std::string& path, std::string* error = nullptr,
                                              bool* damaged = nullptr);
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

  const std::string& path() const { return path_; }
  // Reason of the last failed Save().
  const std::string& lastError() const { return lastError_; }
  // Changes not yet saved.
  bool HasUnsavedChanges() const { return clearAll_ || !pending_.empty(); }

 private:
  using Value = std::variant<int, float, std::string>;
  enum Kind : int { kInt = 0, kFloat = 1, kText = 2 };

  SqliteSettings(sqlite3* db, std::string path);
  bool Prepare(std::string* error);
  bool LoadAll(std::string* error);
  bool Exec(const char* sql, std::string* error);
  bool WritePending(std::string* error);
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
  std::map<std::string, Value> values_;                   // the current view, saved or not
  std::map<std::string, std::optional<Value>> pending_;  // unsaved changes; nullopt = deleted
  bool clearAll_ = false;
};

}  // namespace qor::platform
