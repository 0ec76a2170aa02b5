#include "platform/storage/SqliteSettings.h"

#include <sqlite3.h>

#include <utility>

namespace qor::platform {

namespace {

void SetError(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

std::string DbError(sqlite3* db, const std::string& what) {
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// Runs a statement that returns one text row (a pragma) and gives that text.
std::optional<std::string> QueryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::string> out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    out = t ? std::string(t) : std::string();
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace

std::unique_ptr<SqliteSettings> SqliteSettings::Open(const std::string& path, std::string* error, bool* damaged) {
  if (damaged) *damaged = false;
  // Only a file that is no database or is corrupt counts as damaged; a busy or locked one
  // is healthy and must be left where it is.
  auto noteDamage = [damaged](sqlite3* d) {
    const int code = d ? sqlite3_errcode(d) & 0xff : SQLITE_NOMEM;
    if (damaged) *damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
  };
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    SetError(error, DbError(db, "cannot open " + path));
    sqlite3_close(db);
    return nullptr;
  }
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
  auto check = QueryText(db, "PRAGMA quick_check");
  if (!check || *check != "ok") {
    SetError(error, "damaged settings database " + path + ": " + (check ? *check : sqlite3_errmsg(db)));
    if (check) {
      if (damaged) *damaged = true;  // the check ran and found faults
    } else {
      noteDamage(db);
    }
    return nullptr;
  }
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

SqliteSettings::SqliteSettings(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqliteSettings::~SqliteSettings() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_close(db_);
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

bool SqliteSettings::LoadAll(std::string* error) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM settings", -1, &st, nullptr) != SQLITE_OK) {
    SetError(error, DbError(db_, "cannot read the settings"));
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    switch (sqlite3_column_int(st, 1)) {
      case kInt: values_[key] = static_cast<int>(sqlite3_column_int64(st, 2)); break;
      case kFloat: values_[key] = static_cast<float>(sqlite3_column_double(st, 2)); break;
      case kText: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        values_[key] = std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 2)));
        break;
      }
      default: break;  // a kind this version does not know: left alone
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    SetError(error, DbError(db_, "cannot read the settings"));
    values_.clear();
    return false;
  }
  return true;
}

const SqliteSettings::Value* SqliteSettings::Find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool SqliteSettings::HasKey(const std::string& key) const { return Find(key) != nullptr; }
int SqliteSettings::GetInt(const std::string& key, int d) const { return Get<int>(key, d); }
float SqliteSettings::GetFloat(const std::string& key, float d) const { return Get<float>(key, d); }
std::string SqliteSettings::GetString(const std::string& key, const std::string& d) const {
  return Get<std::string>(key, d);
}

void SqliteSettings::Set(const std::string& key, Value v) {
  values_[key] = v;
  pending_[key] = std::move(v);
}
void SqliteSettings::SetInt(const std::string& key, int v) { Set(key, v); }
void SqliteSettings::SetFloat(const std::string& key, float v) { Set(key, v); }
void SqliteSettings::SetString(const std::string& key, const std::string& v) { Set(key, v); }

void SqliteSettings::DeleteKey(const std::string& key) {
  values_.erase(key);
  pending_[key] = std::nullopt;
}

void SqliteSettings::DeleteAll() {
  values_.clear();
  pending_.clear();
  clearAll_ = true;
}

bool SqliteSettings::WritePending(std::string* error) {
  if (clearAll_ && !Exec("DELETE FROM settings", error)) return false;
  for (const auto& [key, value] : pending_) {
    sqlite3_stmt* st = value ? upsert_ : erase_;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) {
      if (auto* i = std::get_if<int>(&*value)) {
        sqlite3_bind_int(st, 2, kInt);
        sqlite3_bind_int64(st, 3, *i);
      } else if (auto* f = std::get_if<float>(&*value)) {
        sqlite3_bind_int(st, 2, kFloat);
        sqlite3_bind_double(st, 3, static_cast<double>(*f));
      } else {
        const auto& t = std::get<std::string>(*value);
        sqlite3_bind_int(st, 2, kText);
        sqlite3_bind_text(st, 3, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      }
    }
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
      SetError(error, DbError(db_, "cannot write setting '" + key + "'"));
      return false;
    }
  }
  return true;
}

bool SqliteSettings::Save() {
  if (!HasUnsavedChanges()) return true;
  std::string error;
  if (!Exec("BEGIN IMMEDIATE", &error)) {
    lastError_ = error;
    return false;
  }
  if (!WritePending(&error) || !Exec("COMMIT", &error)) {
    lastError_ = error;
    Exec("ROLLBACK", nullptr);
    return false;
  }
  pending_.clear();
  clearAll_ = false;
  lastError_.clear();
  return true;
}

bool SqliteSettings::Scrub() {
  if (!Save()) return false;
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
    lastError_ = DbError(db_, "cannot move the log into " + path_);
    return false;
  }
  return true;
}

}  // namespace qor::platform
