/*
 * Runs the settings database, the sealed credential store and the installer that puts both into a
 * World against real files in temporary folders. The usual path is to write through a store, close
 * it, alter what lies on disk with raw bytes, chmod, a second SQLite connection or an
 * index-damaging helper, and open it again. What comes back is then judged by values, file modes,
 * error text and logged warnings. The inner blocks matter: they end the life of a store or World,
 * so the next open reads from disk and not from memory. Helpers between the tests plant rows,
 * including rows of a kind the settings do not read, and collect warnings.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/storage/CredentialStore.h"
#include "platform/storage/DataFolderStorage.h"
#include "platform/storage/SodiumCredentialStore.h"
#include "platform/storage/SqliteSettings.h"
#include "support/DamagedDatabase.h"
#include "support/TestWorld.h"

using namespace qor::platform;
namespace fs = std::filesystem;

namespace {

// Makes a folder for one test and removes it with everything inside when the test ends, also after
// a failed ASSERT. Declared first in a test, it is destroyed last, after the stores that hold
// files open in it.
struct TempFolder {
  fs::path path = qor::test::MakeTempFolder("storage");
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The file's bytes; empty when it is missing.
std::string Slurp(const fs::path& p) { return Files::Read(p).value_or(""); }

// Every byte the settings database keeps on disk: the file and its journal files.
std::string AllDatabaseBytes(const fs::path& db) {
  std::string all;
  // A journal file that does not exist adds nothing, so the list can name the files of both the
  // WAL and the rollback journal modes.
  for (const char* s : {"", "-wal", "-shm", "-journal"}) all += Slurp(db.string() + s);
  return all;
}

mode_t ModeOf(const fs::path& p) {
  // Zeroed first, so a path that cannot be read gives mode 0 and fails the comparison instead of
  // yielding random bits.
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Masks off the file type bits: a plain file with st_mode 0100600 gives 0600.
  return st.st_mode & 0777;
}

}  // namespace

TEST(SqliteSettings, ValuesOfEachKindSurviveReopenAndKindsStayApart) {
  TempFolder dir;
  const std::string db = (dir.path / "s.sqlite3").string();
  // Holds a two-byte letter, both quote characters, a semicolon and a newline. It serves as a
  // value and as a key, so either one pasted into SQL text instead of bound would break the
  // statement.
  const std::string awkward = "Svær 'quoted'; DROP TABLE settings; --\n\"x\"";
  {
    auto s = SqliteSettings::Open(db);
    ASSERT_NE(s, nullptr);
    s->SetInt("count", -42);
    // 1.3 has no exact binary form, so the equality check after reopening holds only if no digits
    // are lost on the way to disk and back.
    s->SetFloat("speed", 1.3f);
    s->SetString("text", awkward);
    s->SetString(awkward, "key with odd characters");
    s->SetInt("gone", 1);
    // The same key is set under two kinds before one save; the later text must replace the number,
    // not sit beside it.
    s->SetInt("kind", 5);
    s->SetString("kind", "now text");
    ASSERT_TRUE(s->Save());
    // Deleted after its own save, so the delete has to reach a row already on disk and not merely
    // cancel a waiting change.
    s->DeleteKey("gone");
    ASSERT_TRUE(s->Save());
  }
  auto s = SqliteSettings::Open(db);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetInt("count"), -42);
  EXPECT_EQ(s->GetFloat("speed"), 1.3f);
  EXPECT_EQ(s->GetString("text"), awkward);
  EXPECT_EQ(s->GetString(awkward), "key with odd characters");
  EXPECT_FALSE(s->HasKey("gone"));
  EXPECT_EQ(s->GetString("kind"), "now text");
  EXPECT_EQ(s->GetInt("kind", 9), 9) << "a key read as another kind gives the default";
  // The stored -42 could be converted to a float, but kinds stay apart and the default 2.5 comes
  // back.
  EXPECT_EQ(s->GetFloat("count", 2.5f), 2.5f);
  EXPECT_EQ(s->GetString("missing", "d"), "d");

  // The set that follows is saved in the same batch, so the order of changes counts: "after" must
  // outlive the clearing that came before it.
  s->DeleteAll();
  s->SetInt("after", 1);
  ASSERT_TRUE(s->Save());
  // Open runs before the assignment drops the old store, so without this reset two connections
  // would have the file open at once.
  s.reset();
  s = SqliteSettings::Open(db);
  EXPECT_FALSE(s->HasKey("count"));
  EXPECT_FALSE(s->HasKey("text"));
  EXPECT_EQ(s->GetInt("after"), 1);
}

TEST(SqliteSettings, ChangesAreVisibleAtOnceButDurableOnlyWhenSaved) {
  TempFolder dir;
  const std::string db = (dir.path / "s.sqlite3").string();
  {
    auto s = SqliteSettings::Open(db);
    s->SetInt("a", 1);
    ASSERT_TRUE(s->Save());
    s->SetInt("a", 2);
    s->SetInt("b", 3);
    // Deletes a key whose saved value is 1 and whose waiting value is 2. Reads must show the
    // delete at once, not fall back to either value.
    s->DeleteKey("a");
    EXPECT_FALSE(s->HasKey("a"));
    EXPECT_EQ(s->GetInt("b"), 3);
    EXPECT_TRUE(s->HasUnsavedChanges());
  }  // closed without saving
  auto s = SqliteSettings::Open(db);
  // Back to the last save: both the 2 and the delete are gone with the closed store.
  EXPECT_EQ(s->GetInt("a"), 1);
  EXPECT_FALSE(s->HasKey("b"));
}

// A writer killed at an arbitrary moment leaves the last saved generation whole: every key
// of a batch carries the same generation number.
TEST(SqliteSettings, AKilledWriterLeavesTheLastSavedStateWhole) {
  TempFolder dir;
  const std::string db = (dir.path / "s.sqlite3").string();
  constexpr int kKeys = 20;
  // The fixed seed gives the same sequence of delays on every run, though the point the writer has
  // reached still varies.
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never returns into the test runner. It leaves by _exit, which skips exit handlers
    // and buffered output inherited from the parent, or by the kill.
    if (child == 0) {
      ::close(ready[0]);
      auto s = SqliteSettings::Open(db);
      if (!s) ::_exit(3);
      // Carries on from the generation the previous round left, so numbers keep rising across
      // rounds.
      int gen = s->GetInt("gen");
      for (;;) {
        ++gen;
        // Each value is the generation number followed by 500 x's, for example "12xxx...". Twenty
        // of them make a batch of about 10,000 characters, so a half-written one would show as
        // mixed numbers.
        for (int k = 0; k < kKeys; ++k) s->SetString(std::string("k").append(std::to_string(k)), std::to_string(gen).append(500, 'x'));
        s->SetInt("gen", gen);
        if (!s->Save()) ::_exit(4);
        // The next pass sets "gen" again before it saves, so a reader can find -1 only if an
        // unsaved change reached the disk.
        s->SetInt("gen", -1);  // never saved
        // Signals once, after the first save; the -1 marks the pipe as closed for later passes.
        if (ready[1] >= 0) {
          (void)!::write(ready[1], "1", 1);  // the first batch is saved
          ::close(ready[1]);
          ready[1] = -1;
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    // Waits for the first save, so there is a generation to check. The parent has closed its own
    // write end, so a child that exits early gives end of file and a failed check here, not an
    // endless wait.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(rng() % 50000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 3 means the child could not open the database, 4 that a save failed. The child has
    // been waited for by now, so its file locks are gone before the next open.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);

    auto s = SqliteSettings::Open(db);
    ASSERT_NE(s, nullptr);
    // The default -2 tells a missing key apart from the unsaved -1; both fail the check below.
    const int gen = s->GetInt("gen", -2);
    ASSERT_GT(gen, 0);
    for (int k = 0; k < kKeys; ++k)
      ASSERT_EQ(s->GetString("k" + std::to_string(k)), std::to_string(gen) + std::string(500, 'x')) << k;
  }
}

// Covers two ways for old text to leave the disk: Scrub while the database is open, and a plain
// save followed by closing.
TEST(SqliteSettings, ReplacedTextDoesNotLingerInTheFiles) {
  TempFolder dir;
  const fs::path db = dir.path / "s.sqlite3";
  auto s = SqliteSettings::Open(db.string());
  // The marker sits about 3000 bytes into the value. A short replacement written over the start of
  // the old row would leave it in place, so the search catches text that was merely released.
  s->SetString("Save", "<x>" + std::string(3000, 'a') + "OLD-SECRET-7f3a</x>");
  ASSERT_TRUE(s->Save());
  ASSERT_NE(AllDatabaseBytes(db).find("OLD-SECRET-7f3a"), std::string::npos) << "the probe must see stored text";
  s->SetString("Save", "<x>replacement</x>");
  // Called with the replacement still unsaved; the old text must be gone from the main file and
  // the journal files when it returns.
  ASSERT_TRUE(s->Scrub());
  EXPECT_EQ(AllDatabaseBytes(db).find("OLD-SECRET-7f3a"), std::string::npos) << "while open";
  EXPECT_EQ(s->GetString("Save"), "<x>replacement</x>");
  s->SetString("Save", "<x>" + std::string(3000, 'b') + "SECOND-SECRET-91c2</x>");
  ASSERT_TRUE(s->Save());
  s->SetString("Save", "<x>third</x>");
  ASSERT_TRUE(s->Save());
  // The second marker was replaced with Save alone, so closing has to clear it without a Scrub.
  s.reset();
  EXPECT_EQ(AllDatabaseBytes(db).find("OLD-SECRET-7f3a"), std::string::npos) << "after close";
  EXPECT_EQ(AllDatabaseBytes(db).find("SECOND-SECRET-91c2"), std::string::npos) << "after close";
  EXPECT_EQ(SqliteSettings::Open(db.string())->GetString("Save"), "<x>third</x>");
}

TEST(SqliteSettings, AFileThatIsNotADatabaseIsRefused) {
  TempFolder dir;
  const fs::path db = dir.path / "s.sqlite3";
  ASSERT_TRUE(Files::WriteAtomic(db, std::string(4096, 'z')));
  std::string error;
  EXPECT_EQ(SqliteSettings::Open(db.string(), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Three starts on one folder: a first install, a second that finds the stored values, and a third
// after the database is overwritten with garbage. The third must succeed with empty settings, one
// warning and the old bytes kept.
TEST(DataFolderStorage, InstallsTheStoresAndSetsADamagedDatabaseAside) {
  TempFolder dir;
  const fs::path data = dir.path / "data";
  {
    World w;
    ASSERT_TRUE(DataFolderStorage::Install(w, data));
    EXPECT_EQ(ModeOf(data), 0700u);
    w.Service<Settings>().SetInt("x", 5);
    ASSERT_TRUE(w.Service<Settings>().Save());
    EXPECT_EQ(ModeOf(DataFolderStorage::SettingsPath(data)), 0600u);
    // Checked while the World still holds the database open, since SQLite normally removes this
    // file when the last connection closes.
    EXPECT_EQ(ModeOf(DataFolderStorage::SettingsPath(data).string() + "-wal"), 0600u);
    ASSERT_TRUE(w.Service<CredentialStore>().Put("token", "abc"));
    EXPECT_EQ(w.Service<Files>().persistentDataPath(), data);
  }
  {
    World w;
    ASSERT_TRUE(DataFolderStorage::Install(w, data));
    EXPECT_EQ(w.Service<Settings>().GetInt("x"), 5);
    EXPECT_EQ(w.Service<CredentialStore>().Get("token"), "abc");
  }
  const fs::path db = DataFolderStorage::SettingsPath(data);
  ASSERT_TRUE(Files::WriteAtomic(db, "garbage that is no database" + std::string(2000, '#')));
  World w;
  std::vector<std::string> warnings;
  // Subscribed before Install, because the warning is logged while Install runs.
  auto sub = w.log().Subscribe([&](const void*, const LogMessage& m) {
    if (m.level == LogLevel::Warning) warnings.push_back(m.text);
  });
  ASSERT_TRUE(DataFolderStorage::Install(w, data));
  EXPECT_FALSE(w.Service<Settings>().HasKey("x"));
  w.Service<Settings>().SetInt("y", 1);
  EXPECT_TRUE(w.Service<Settings>().Save());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(".damaged"), std::string::npos);
  EXPECT_EQ(Slurp(db.string() + ".damaged").substr(0, 7), "garbage") << "the unreadable file is kept";
  EXPECT_EQ(ModeOf(db), 0600u) << "the new database is owner-only too";
}

// A lock must not be mistaken for damage: setting the file aside would start the user with empty
// settings although the old ones are whole.
TEST(DataFolderStorage, ADatabaseLockedByAnotherProcessIsLeftWhereItIs) {
  TempFolder dir;
  const fs::path data = dir.path / "data";
  {
    World w;
    ASSERT_TRUE(DataFolderStorage::Install(w, data));
    w.Service<Settings>().SetString("Save", "<SavedData />");
    ASSERT_TRUE(w.Service<Settings>().Save());
  }
  const fs::path db = DataFolderStorage::SettingsPath(data);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone still lets others read; the exclusive locking mode shuts
  // them out too. The UPDATE sets each kind to itself, so it takes the write lock without changing
  // a value.
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE settings SET kind = kind;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    World w;
    std::string error;
    // Starts as true so that the check proves Open set it to false. The later check for a real
    // non-database starts from false for the same reason.
    bool damaged = true;
    EXPECT_EQ(SqliteSettings::Open(db.string(), &error, &damaged), nullptr);
    EXPECT_FALSE(damaged) << error;
    EXPECT_FALSE(DataFolderStorage::Install(w, data, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(db.string() + ".damaged")) << "a locked database is not damaged";
  }
  // The lock has to go before the last Install, which must find the database in its old place with
  // its value intact.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  World w;
  ASSERT_TRUE(DataFolderStorage::Install(w, data));
  EXPECT_EQ(w.Service<Settings>().GetString("Save"), "<SavedData />");

  // A file that is no database is reported as damaged.
  const fs::path other = dir.path / "other.sqlite3";
  ASSERT_TRUE(Files::WriteAtomic(other, std::string(4096, 'z')));
  bool damaged = false;
  EXPECT_EQ(SqliteSettings::Open(other.string(), nullptr, &damaged), nullptr);
  EXPECT_TRUE(damaged);
}

// Checks what is on disk after a Put, then moves and alters sealed files to show that opening
// depends on the name, the bytes and the key. The steps build on each other's files, so their
// order matters.
TEST(SodiumCredentialStore, SecretsAreSealedOwnerOnlyAndBoundToNameAndKey) {
  TempFolder dir;
  const fs::path folder = dir.path / "credentials";
  const std::string secret = "tok-3f9c2b7e-secret";
  {
    SodiumCredentialStore store(folder);
    EXPECT_EQ(store.Get("participantToken"), std::nullopt);
    ASSERT_TRUE(store.Put("participantToken", secret)) << store.lastError();
    ASSERT_TRUE(store.Put("other", "second"));
  }
  // A second store on the same folder has to read the key from its file, which shows that the key
  // is kept and not made anew.
  SodiumCredentialStore store(folder);
  EXPECT_EQ(store.Get("participantToken"), secret);
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(store.KeyPath()), 0600u);
  EXPECT_EQ(ModeOf(store.SecretPath("participantToken")), 0600u);
  EXPECT_EQ(fs::file_size(store.KeyPath()), 32u);
  const std::string sealed = Slurp(store.SecretPath("participantToken"));
  EXPECT_EQ(sealed.find(secret), std::string::npos);
  // Looks for a middle piece as well, so a secret stored in part would also be found.
  EXPECT_EQ(sealed.find("3f9c2b7e"), std::string::npos);

  // A sealed file copied under another name does not open.
  fs::copy_file(store.SecretPath("participantToken"), store.SecretPath("other"), fs::copy_options::overwrite_existing);
  EXPECT_EQ(store.Get("other"), std::nullopt);

  // A changed byte does not open.
  std::string flipped = sealed;
  // Flips the lowest bit of the last byte; the sealing is authenticated, so one changed bit makes
  // the whole file fail to open.
  flipped.back() ^= 1;
  ASSERT_TRUE(Files::WriteAtomic(store.SecretPath("participantToken"), flipped));
  EXPECT_EQ(store.Get("participantToken"), std::nullopt);

  // Another installation's key does not open it.
  TempFolder other;
  SodiumCredentialStore second(other.path);
  ASSERT_TRUE(second.Put("participantToken", "x"));
  // The file under "other" is still the unaltered copy sealed for "participantToken", while the
  // one under its own name was changed above. Copied back under its right name, it differs from a
  // good file by the key alone.
  fs::copy_file(store.SecretPath("other"), second.SecretPath("participantToken"), fs::copy_options::overwrite_existing);
  EXPECT_EQ(second.Get("participantToken"), std::nullopt);

  EXPECT_TRUE(store.Erase("participantToken"));
  EXPECT_FALSE(fs::exists(store.SecretPath("participantToken")));
  EXPECT_EQ(store.Get("participantToken"), std::nullopt);
}

TEST(SodiumCredentialStore, NamesThatCouldLeaveTheFolderAreRefused) {
  TempFolder dir;
  SodiumCredentialStore store(dir.path / "credentials");
  // Among these are a step to the parent folder, a separator, a leading dot, a newline and a name
  // of 200 characters. Put, Get and Erase each have to refuse them, not only the call that writes.
  for (const std::string& name : std::vector<std::string>{"", "../escape", "a/b", ".hidden", "x\ny", std::string(200, 'a')}) {
    EXPECT_FALSE(store.Put(name, "s")) << name;
    EXPECT_EQ(store.Get(name), std::nullopt) << name;
    EXPECT_FALSE(store.Erase(name)) << name;
  }
  // The place "../escape" would have reached from the credentials folder.
  EXPECT_FALSE(fs::exists(dir.path / "escape.sealed"));
  // Underscore, hyphen, digits and a dot inside the name stay allowed.
  EXPECT_TRUE(store.Put("participant_token-1.v2", "ok"));
}

// ---- damaged, foreign and empty databases ----

namespace {

// Settings as an earlier run left them: "Save" first, so its row id is 1.
void StoreRows(const fs::path& db, const std::vector<std::pair<std::string, std::string>>& rows) {
  auto s = SqliteSettings::Open(db.string());
  // An ASSERT returns from the function it stands in, so this helper must return void, and a
  // failure ends the helper but not the calling test.
  ASSERT_NE(s, nullptr);
  for (const auto& [key, value] : rows) s->SetString(key, value);
  ASSERT_TRUE(s->Save());
}

// A row of a kind this version does not read, as a later version might write it.
void StoreForeignRow(const fs::path& db, const std::string& key, int kind, const std::string& blob) {
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(c, "INSERT INTO settings(key, kind, value) VALUES(?1, ?2, ?3)", -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, kind);
  // Bound with its size, because the value may hold a zero byte that would end a C string.
  // SQLITE_TRANSIENT makes SQLite take its own copy.
  sqlite3_bind_blob(st, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  // The statement must be finalized first, or sqlite3_close refuses with a busy error and the
  // connection stays open.
  sqlite3_finalize(st);
  sqlite3_close(c);
}

// Runs the given step and returns the warnings logged during it. The subscription is made here, so
// messages from before the call are not included.
std::vector<std::string> WarningsOf(World& w, const std::function<void()>& run) {
  std::vector<std::string> warnings;
  auto sub = w.log().Subscribe([&](const void*, const LogMessage& m) {
    if (m.level == LogLevel::Warning) warnings.push_back(m.text);
  });
  run();
  return warnings;
}

// The length 5 is needed because the literal holds a zero byte; without it the string would stop
// at "v2". The whole value is 10 bytes and is not valid UTF-8, so any handling as plain text would
// change it.
const std::string kForeignBytes = std::string("v2\0\x01\xff", 5) + "later";

}  // namespace

// SQLite's quick check does not compare index content with the table, so a row missing from an
// index passes it. The error text expected here comes from a check that does compare them.
TEST(SqliteSettings, AnIndexThatMissesARowIsFoundAtOpenThoughTheQuickCheckPasses) {
  TempFolder dir;
  const fs::path db = dir.path / "s.sqlite3";
  StoreRows(db, {{"Save", "<SavedData />"}, {"lastCueID;0;0", "3"}});
  std::string why;
  ASSERT_TRUE(qor::test::DamageIndexEntry(db, "Save", &why)) << why;
  bool damaged = false;
  std::string error;
  EXPECT_EQ(SqliteSettings::Open(db.string(), &error, &damaged), nullptr);
  EXPECT_TRUE(damaged);
  EXPECT_NE(error.find("missing from index"), std::string::npos) << error;
}

TEST(DataFolderStorage, ADatabaseThatCannotTakeWritesIsKeptAsideAndEveryReadableRowCarriesOver) {
  TempFolder dir;
  const fs::path data = dir.path / "data";
  const fs::path db = DataFolderStorage::SettingsPath(data);
  // Install has not run yet, so the folder must be made by hand before rows can be stored in it.
  fs::create_directories(data);
  StoreRows(db, {{"Save", "<SavedData><openCount>41</openCount></SavedData>"}, {"lastCueID;0;0", "3"}});
  StoreForeignRow(db, "fromLater", 7, kForeignBytes);
  std::string why;
  ASSERT_TRUE(qor::test::DamageIndexEntry(db, "Save", &why)) << why;
  // Taken after the damage and before Install, so the kept copy can be compared byte for byte.
  const std::string damagedBytes = Slurp(db);
  {
    World w;
    const auto warnings = WarningsOf(w, [&] { ASSERT_TRUE(DataFolderStorage::Install(w, data)); });
    ASSERT_EQ(warnings.size(), 1u);
    // The 3 are "Save", "lastCueID;0;0" and "fromLater"; the row of an unread kind counts and is
    // carried over too.
    EXPECT_NE(warnings[0].find("kept as " + db.string() + ".damaged and a new one is started with the 3 settings"),
              std::string::npos)
        << warnings[0];
    auto& s = w.Service<Settings>();
    EXPECT_EQ(s.GetString("Save"), "<SavedData><openCount>41</openCount></SavedData>");
    EXPECT_EQ(s.GetString("lastCueID;0;0"), "3");
    s.SetString("Save", "<SavedData><openCount>42</openCount></SavedData>");
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(ModeOf(db), 0600u);
  }
  EXPECT_EQ(Slurp(db.string() + ".damaged"), damagedBytes) << "the damaged file is kept as it was found";
  auto s = SqliteSettings::Open(db.string());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetString("Save"), "<SavedData><openCount>42</openCount></SavedData>");
  EXPECT_EQ(s->GetString("lastCueID;0;0"), "3");
  ASSERT_TRUE(s->Foreign("fromLater").has_value());
  EXPECT_EQ(s->Foreign("fromLater")->text, kForeignBytes);
}

// Here the damage comes after a good open, so it is the save that meets it. One Save call must
// move to a new database, bring the waiting changes along and still report success.
TEST(SqliteSettings, AWriteThatFindsTheFileCorruptMovesEverySettingIntoANewDatabase) {
  TempFolder dir;
  const fs::path db = dir.path / "s.sqlite3";
  StoreRows(db, {{"Save", "<old/>"}, {"name", "Ida"}});
  StoreForeignRow(db, "fromLater", 7, kForeignBytes);
  Log log;
  std::vector<std::string> warnings;
  auto sub = log.Subscribe([&](const void*, const LogMessage& m) {
    if (m.level == LogLevel::Warning) warnings.push_back(m.text);
  });
  {
    auto s = SqliteSettings::Open(db.string());
    ASSERT_NE(s, nullptr);
    // This store is opened outside a World, so it is handed the log directly; the warning is
    // expected there.
    s->SetLog(&log);
    std::string why;
    ASSERT_TRUE(qor::test::DamageIndexEntry(db, "Save", &why, /*touch=*/true)) << why;
    s->SetString("Save", "<new/>");
    s->DeleteKey("name");
    s->SetInt("count", 2);
    EXPECT_TRUE(s->Save()) << s->lastError();
    EXPECT_FALSE(s->HasUnsavedChanges());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot take writes"), std::string::npos) << warnings[0];
    // Three rows were stored: "Save", "name" and "fromLater". The waiting changes delete "name"
    // and add "count", so the new database again holds 3.
    EXPECT_NE(warnings[0].find("kept as " + db.string() + ".damaged and a new one holds all 3 settings"),
              std::string::npos)
        << warnings[0];
    // Uses the same store object, which must now be writing to the new file and not to the one set
    // aside.
    s->SetInt("count", 3);
    EXPECT_TRUE(s->Save()) << "the new database takes the next writes";
  }
  EXPECT_TRUE(fs::exists(db.string() + ".damaged"));
  EXPECT_EQ(ModeOf(db), 0600u);
  auto s = SqliteSettings::Open(db.string());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetString("Save"), "<new/>");
  EXPECT_FALSE(s->HasKey("name"));
  EXPECT_EQ(s->GetInt("count"), 3);
  EXPECT_EQ(s->Foreign("fromLater")->text, kForeignBytes);
}

TEST(SqliteSettings, RowsOfAKindThisVersionDoesNotReadAreKeptThroughSaves) {
  TempFolder dir;
  const fs::path db = dir.path / "s.sqlite3";
  StoreRows(db, {{"a", "1"}});
  StoreForeignRow(db, "fromLater", 7, kForeignBytes);
  StoreForeignRow(db, "replaced", 9, "x");
  {
    auto s = SqliteSettings::Open(db.string());
    ASSERT_NE(s, nullptr);
    // The key exists although no typed getter can read it, so HasKey and the getters answer
    // differently for such a row.
    EXPECT_TRUE(s->HasKey("fromLater"));
    EXPECT_EQ(s->GetString("fromLater", "d"), "d") << "it reads as no value of a known kind";
    ASSERT_TRUE(s->Foreign("fromLater").has_value());
    EXPECT_EQ(s->Foreign("fromLater")->kind, 7);
    EXPECT_EQ(s->Foreign("a"), std::nullopt);
    s->SetString("a", "2");
    // Setting a known kind on the key replaces the foreign row, after which Foreign no longer
    // finds it.
    s->SetInt("replaced", 4);
    ASSERT_TRUE(s->Save());
    EXPECT_EQ(s->Foreign("replaced"), std::nullopt);
  }
  auto s = SqliteSettings::Open(db.string());
  EXPECT_EQ(s->Foreign("fromLater")->text, kForeignBytes);
  EXPECT_EQ(s->GetInt("replaced"), 4);
  // Clearing takes foreign rows along, and this shows at once, before any save.
  s->DeleteAll();
  EXPECT_FALSE(s->HasKey("fromLater"));
  EXPECT_TRUE(s->IsEmpty());
}

TEST(DataFolderStorage, EveryDamagedDatabaseIsKeptUnderANameOfItsOwn) {
  TempFolder dir;
  const fs::path data = dir.path / "data";
  const fs::path db = DataFolderStorage::SettingsPath(data);
  fs::create_directories(data);
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(Files::WriteAtomic(db, "garbage " + std::to_string(round) + std::string(2000, '#')));
    World w;
    const auto warnings = WarningsOf(w, [&] { ASSERT_TRUE(DataFolderStorage::Install(w, data)); });
    // Gives ".damaged" in round 1, then ".damaged.2" and ".damaged.3".
    const std::string kept = db.string() + ".damaged" + (round == 1 ? "" : "." + std::to_string(round));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("kept as " + kept + " and"), std::string::npos) << warnings[0];
  }
  EXPECT_EQ(Slurp(db.string() + ".damaged").substr(0, 9), "garbage 1") << "the first copy is never replaced";
  EXPECT_EQ(Slurp(db.string() + ".damaged.2").substr(0, 9), "garbage 2");
  EXPECT_EQ(Slurp(db.string() + ".damaged.3").substr(0, 9), "garbage 3");
  // A name taken by a log file alone counts as taken too.
  ASSERT_TRUE(Files::WriteAtomic(db.string() + ".damaged.4-wal", "x"));
  // The lone ".damaged.4-wal" makes the search skip 4. A database moved to that name would have a
  // stranger's log beside it, which SQLite would take for its own.
  EXPECT_EQ(SqliteSettings::DamagedPath(db.string()), db.string() + ".damaged.5");
}

TEST(DataFolderStorage, AnEmptyDatabaseFileIsReported) {
  TempFolder dir;
  const fs::path data = dir.path / "data";
  const fs::path db = DataFolderStorage::SettingsPath(data);
  {
    World w;
    EXPECT_TRUE(WarningsOf(w, [&] { ASSERT_TRUE(DataFolderStorage::Install(w, data)); }).empty())
        << "a first start has no file to lose";
    w.Service<Settings>().SetInt("x", 1);
    ASSERT_TRUE(w.Service<Settings>().Save());
  }
  {
    World w;
    EXPECT_TRUE(WarningsOf(w, [&] { ASSERT_TRUE(DataFolderStorage::Install(w, data)); }).empty());
  }
  // SQLite accepts a file of zero bytes as a new, empty database, so opening it gives no error and
  // the loss needs a report of its own.
  ASSERT_TRUE(Files::WriteAtomic(db, ""));
  World w;
  const auto warnings = WarningsOf(w, [&] { ASSERT_TRUE(DataFolderStorage::Install(w, data)); });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Storage: the settings database " + db.string() +
                             " was an empty file (0 bytes); the stored settings start afresh");
  EXPECT_FALSE(w.Service<Settings>().HasKey("x"));
}

// ---- file modes ----

TEST(DataFolderStorage, ModesLoseGroupAndOtherRightsAndAreNeverWidened) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  const Case folders[] = {{0755, 0700}, {0750, 0700}, {0707, 0700}, {0700, 0700}, {0500, 0500}};
  const Case databases[] = {{0644, 0600}, {0660, 0600}, {0600, 0600}, {0400, 0400}};
  for (const auto& c : folders) {
    TempFolder dir;
    const fs::path data = dir.path / "data";
    fs::create_directories(data);  // made by the host, with the umask's mode
    ASSERT_EQ(::chmod(data.c_str(), c.before), 0);
    World w;
    // The result is left unchecked, since a folder of mode 0500 may not take new files; the test
    // is about the mode that remains.
    DataFolderStorage::Install(w, data);
    EXPECT_EQ(ModeOf(data), c.after) << std::oct << c.before;
  }
  for (const auto& c : databases) {
    TempFolder dir;
    const fs::path data = dir.path / "data";
    {
      // A first install makes the database file, so that there is one to chmod.
      World w;
      ASSERT_TRUE(DataFolderStorage::Install(w, data));
    }
    const fs::path db = DataFolderStorage::SettingsPath(data);
    ASSERT_EQ(::chmod(db.c_str(), c.before), 0);
    World w;
    DataFolderStorage::Install(w, data);
    EXPECT_EQ(ModeOf(db), c.after) << std::oct << c.before;
    ::chmod(db.c_str(), 0600);
  }
}

TEST(SodiumCredentialStore, AKeyFileTheOwnerMadeReadOnlyStaysReadOnly) {
  TempFolder dir;
  const fs::path folder = dir.path / "credentials";
  {
    SodiumCredentialStore store(folder);
    ASSERT_TRUE(store.Put("t", "secret"));
    ASSERT_EQ(::chmod(store.KeyPath().c_str(), 0400), 0);
    // Widened on purpose: the Put below must bring the file back to 0600, while the key file is
    // only read and keeps its 0400.
    ASSERT_EQ(::chmod(store.SecretPath("t").c_str(), 0644), 0);
  }
  SodiumCredentialStore store(folder);
  EXPECT_EQ(store.Get("t"), "secret");
  EXPECT_EQ(ModeOf(store.KeyPath()), 0400u);
  ASSERT_TRUE(store.Put("t", "again"));
  EXPECT_EQ(ModeOf(store.SecretPath("t")), 0600u);
}

// Each case starts from a good credential, damages one thing and expects a reason of its own. The
// reason may be logged or shown, so it must not contain the secret.
TEST(SodiumCredentialStore, EachFaultHasItsOwnReasonAndNoneHoldsTheSecret) {
  TempFolder dir;
  const fs::path folder = dir.path / "credentials";
  const std::string secret = "tok-reason-4411";
  struct Case {
    const char* what;
    std::function<void(SodiumCredentialStore&)> damage;
    const char* reason;
  };
  const Case cases[] = {
      {"no sealed file", [](SodiumCredentialStore& s) { fs::remove(s.SecretPath("t")); }, "no sealed credential"},
      {"key of the wrong size", [](SodiumCredentialStore& s) { Files::WriteAtomic(s.KeyPath(), "short"); },
       "has the wrong size"},
      {"a changed byte",
       [](SodiumCredentialStore& s) {
         std::string sealed = Slurp(s.SecretPath("t"));
         sealed.back() ^= 1;
         Files::WriteAtomic(s.SecretPath("t"), sealed);
       },
       "does not open with this installation's key"},
      {"no sealed credential at all", [](SodiumCredentialStore& s) { Files::WriteAtomic(s.SecretPath("t"), "QC"); },
       "not a sealed credential"},
  };
  for (const auto& c : cases) {
    // Starts from nothing, or the short key of one case would spoil the Put of the next.
    fs::remove_all(folder);
    {
      SodiumCredentialStore store(folder);
      ASSERT_TRUE(store.Put("t", secret));
      c.damage(store);
    }
    // A fresh store, so Get works from the damaged files and not from anything the first store
    // held in memory.
    SodiumCredentialStore store(folder);
    EXPECT_EQ(store.Get("t"), std::nullopt) << c.what;
    EXPECT_NE(store.lastError().find(c.reason), std::string::npos) << c.what << ": " << store.lastError();
    EXPECT_EQ(store.lastError().find(secret), std::string::npos) << c.what;
  }
  // The last case spoils the sealed file of "t" but not the key, so another name can still be
  // sealed and opened in this folder.
  SodiumCredentialStore store(folder);
  ASSERT_TRUE(store.Put("u", "fine"));
  EXPECT_EQ(store.Get("u"), "fine");
  EXPECT_EQ(store.lastError(), "") << "a success leaves no earlier reason behind";
}

TEST(SqliteSettings, ACorruptFileThatCannotBeReplacedYetFailsTheSaveAndKeepsTheChanges) {
  TempFolder dir;
  const fs::path db = dir.path / "s.sqlite3";
  StoreRows(db, {{"Save", "<old/>"}});
  auto s = SqliteSettings::Open(db.string());
  ASSERT_NE(s, nullptr);
  std::string why;
  ASSERT_TRUE(qor::test::DamageIndexEntry(db, "Save", &why, /*touch=*/true)) << why;
  // A directory with something in it cannot be replaced by a file, so the name ".new" stays
  // blocked until the test removes it.
  fs::create_directories(db.string() + ".new/blocked");  // no new database can be made beside it
  s->SetString("Save", "<new/>");
  EXPECT_FALSE(s->Save());
  EXPECT_NE(s->lastError().find("no new database could be made"), std::string::npos) << s->lastError();
  EXPECT_TRUE(s->HasUnsavedChanges());
  EXPECT_FALSE(fs::exists(db.string() + ".damaged")) << "nothing is moved while there is nothing to take its place";

  fs::remove_all(db.string() + ".new");
  // No value is set again: this save has only the change kept from the failed one to write.
  EXPECT_TRUE(s->Save()) << s->lastError();
  s.reset();
  EXPECT_EQ(SqliteSettings::Open(db.string())->GetString("Save"), "<new/>");
}
