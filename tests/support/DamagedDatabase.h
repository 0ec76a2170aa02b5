#pragma once
// Damage of a settings database the way a few bad bytes do it: the index entry of one key
// is made to point at a row that does not exist. SQLite's quick check still passes, the
// full integrity check reports the row missing from the index, and every write of that key
// fails as corrupt; every row still reads in a scan of the table.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qor::test {

namespace detail {

inline std::string QueryOne(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    out = t ? t : "";
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace detail

// Damages the index entry of `key` (a key of up to 57 bytes whose row id is below 100) in
// the database at `db`, which no other connection may be writing. With `touch`, a row
// "touched" is written afterwards through another connection, so a connection that is open
// on the file sees the damaged page on its next write. False, with the reason in `why`,
// when the damage did not come out as described above.
inline bool DamageIndexEntry(const std::filesystem::path& db, const std::string& key, std::string* why,
                             bool touch = false) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  sqlite3* c = nullptr;
  if (sqlite3_open(db.c_str(), &c) != SQLITE_OK) return fail("cannot open");
  sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  const long pageSize = std::stol("0" + detail::QueryOne(c, "PRAGMA page_size"));
  const long root =
      std::stol("0" + detail::QueryOne(c, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_settings_1'"));
  const long rowid = std::stol("0" + detail::QueryOne(c, "SELECT rowid FROM settings WHERE key = '" + key + "'"));
  sqlite3_close(c);
  if (pageSize <= 0 || root <= 0 || rowid <= 0 || rowid >= 100 || key.size() > 57) return fail("unexpected layout");

  std::string bytes;
  {
    std::ifstream in(db, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t page = static_cast<std::size_t>((root - 1) * pageSize);
  if (bytes.size() < page + static_cast<std::size_t>(pageSize)) return fail("the index page is not in the file");
  // The index record: header size, the key's serial type, the row id's serial type, the key,
  // then the row id (types 8 and 9 stand for 0 and 1 and take no bytes).
  const char keyType = static_cast<char>(13 + 2 * key.size());
  std::size_t at = std::string::npos;
  for (char rowType : {char(8), char(9), char(1)}) {
    at = bytes.find(std::string{keyType, rowType} + key, page);
    if (at != std::string::npos && at < page + static_cast<std::size_t>(pageSize)) break;
    at = std::string::npos;
  }
  if (at == std::string::npos) return fail("the index entry was not found");
  if (bytes[at + 1] == 9) {
    bytes[at + 1] = 8;  // row 1 becomes row 0, which never exists
  } else {
    bytes[at + 2 + key.size()] = 127;  // a row id past every row
  }
  {
    std::ofstream out(db, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(0);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  if (sqlite3_open(db.c_str(), &c) != SQLITE_OK) return fail("cannot reopen");
  const std::string quick = detail::QueryOne(c, "PRAGMA quick_check");
  const std::string full = detail::QueryOne(c, "PRAGMA integrity_check");
  const int write = sqlite3_exec(c, ("BEGIN; DELETE FROM settings WHERE key = '" + key + "';").c_str(), nullptr, nullptr,
                                 nullptr);
  sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
  if (touch) sqlite3_exec(c, "INSERT INTO settings(key, kind, value) VALUES('touched', 0, 1)", nullptr, nullptr, nullptr);
  sqlite3_close(c);
  if (quick != "ok") return fail("the quick check found it: " + quick);
  if (full == "ok") return fail("the integrity check passed");
  if ((write & 0xff) != SQLITE_CORRUPT) return fail("a write did not fail as corrupt: " + std::to_string(write));
  return true;
}

}  // namespace qor::test
