// The saved record on stores that are damaged or hold what this version does not expect: a
// database that cannot take writes, a "Save" value of another kind, a count at the top of
// its range, tokens in tags of every form, and credential faults with their reasons.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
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
#include "system/SaveSystem/AppRun.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/SaveSystem/SavedDataXml.h"

using namespace qor;
using platform::DataFolderStorage;
using platform::LogLevel;
using platform::LogMessage;
using platform::World;
namespace fs = std::filesystem;

namespace {

using test::AppRun;
using test::Slurp;

// Gives each test its own data folder and ways to plant a "Save" value before an AppRun opens the
// database. The helpers open and close the database themselves, so they are called while no run is
// alive on the folder.
class SaveGameHardening : public ::testing::Test {
 protected:
  fs::path data;
  void SetUp() override { data = test::MakeTempFolder("save-hardening"); }
  void TearDown() override {
    // With the error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  fs::path Database() const { return DataFolderStorage::SettingsPath(data); }
  void StoreSaveText(const std::string& text) {
    // The store is local, so its database is closed again on return and the next AppRun opens the
    // file afresh.
    auto s = platform::SqliteSettings::Open(Database().string());
    ASSERT_NE(s, nullptr);
    s->SetString("Save", text);
    ASSERT_TRUE(s->Save());
  }
  // Replaces the "Save" row with one of `kind` holding `value` as SQLite stores it.
  void StoreSaveRow(int kind, const std::function<void(sqlite3_stmt*)>& bindValue) {
    // The UPDATE below changes only a row that is there. With no "Save" row it would change
    // nothing and still end in SQLITE_DONE, so a row is written first.
    StoreSaveText("placeholder");
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(Database().c_str(), &c), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c, "UPDATE settings SET kind = ?1, value = ?2 WHERE key = 'Save'", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(st, 1, kind);
    // The caller binds parameter 2 and so picks the SQLite type of the value: text, blob or
    // integer. It may differ from what `kind` says.
    bindValue(st);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(st);
    sqlite3_close(c);
  }
  // In write-ahead mode new pages can sit in the -wal file before they reach the database file, so
  // a search for a token has to cover the side files too. A side file that does not exist reads as
  // an empty string.
  std::string DatabaseBytes() const {
    std::string all;
    for (const char* s : {"", "-wal", "-shm"}) all += Slurp(Database().string() + s);
    return all;
  }
};

// The count of 12 and part 7 differ from the defaults, so a record that was carried over can be
// told from a new one.
SavedData RecordWithProgress() {
  SavedData d;
  d.openCount = 12;
  SavedChapterData c;
  c.storyRef = 1;
  c.chapterID = 2;
  c.partID = 7;
  d.savedChapters.push_back(c);
  return d;
}

}  // namespace

// The stored count of 12 becomes 13 in the first run and 14 in the second. A new record would give
// 1 and 2 instead, so the counts show that the old record was read and that the next one was
// really written.
TEST_F(SaveGameHardening, ProgressOnADatabaseThatCannotTakeWritesGoesOnInANewOne) {
  StoreSaveText(SavedDataXml::Write(RecordWithProgress()));
  std::string why;
  // The damage is done before the first run opens the folder, so that run meets it at start.
  ASSERT_TRUE(test::DamageIndexEntry(Database(), "Save", &why)) << why;
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    EXPECT_NE(run.Line(LogLevel::Warning, "Storage: the settings database cannot be read"), "") << run.AllLogText();
    EXPECT_EQ(SaveGameManager::GetOpenCount(), 13) << "the record is carried over";
    EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(1, 2), 7);
    SaveGameManager::UpdateSavedDatForProgression(1, 2, 8, 30, false, StoryChoiceIndicator::A, MediaType::Part);
    EXPECT_TRUE(SaveGameManager::Instance().Save());
    // The storage layer warns about the database, but the save itself must go through with no
    // error line of its own.
    EXPECT_EQ(run.Line(LogLevel::Error, "[Save]"), "") << run.AllLogText();
  }
  // The first run has ended with its scope, so this one sees only what reached the disk. Part 8
  // was saved after the damage was met, so it can only come from the new database.
  AppRun run(data);
  SaveGameManager::LoadGame();
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 14);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(1, 2), 8) << "the progress was kept";
  EXPECT_TRUE(fs::exists(Database().string() + ".damaged"));
}

// The stored row has a kind other than text. The manager must not read it as a record, even where
// its bytes are well-formed XML, but must keep its content before it writes a new record over it.
TEST_F(SaveGameHardening, ASaveValueOfAnotherKindIsKeptAsABackupBeforeANewRecordIsWritten) {
  const std::string token = "FOREIGN-TOKEN-6b2e";
  const std::string record = "<SavedData><openCount>30</openCount><savedClassData><participantToken>" + token +
                             "</participantToken><username>Bo</username></savedClassData></SavedData>";
  struct Case {
    const char* what;
    int kind;
    std::function<void(sqlite3_stmt*)> bind;
    std::string backup;  // what the backup must hold
    const char* reason;
  };
  // This is the record above without its participantToken element; the rest is expected unchanged.
  const std::string kept = "<SavedData><openCount>30</openCount><savedClassData><username>Bo</username>"
                           "</savedClassData></SavedData>";
  // The reason is compared as a part of the warning, so a case may give the full wording or only
  // the piece that matters, as "kind 66" does. The number 77 is kept as the text "77".
  const Case cases[] = {
      {"a kind from a later version", 3,
       [&](sqlite3_stmt* st) { sqlite3_bind_blob(st, 2, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT); },
       kept, "it is stored as a value of kind 3, which this version does not read"},
      {"a damaged kind byte", 66,
       [&](sqlite3_stmt* st) { sqlite3_bind_text(st, 2, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT); },
       kept, "kind 66"},
      {"a number", 0, [](sqlite3_stmt* st) { sqlite3_bind_int(st, 2, 77); }, "77", "it is stored as a number"},
  };
  for (const auto& c : cases) {
    // The test framework calls these once for a whole test. Calling them here gives each case an
    // empty folder, so a backup from the case before cannot take the "SaveBackup" key.
    TearDown();
    SetUp();
    StoreSaveRow(c.kind, c.bind);
    {
      AppRun run(data);
      SaveGameManager::LoadGame();
      EXPECT_EQ(run.settings().GetString("SaveBackup"), c.backup) << c.what;
      const std::string warning = run.Line(LogLevel::Warning, "[Save] The stored 'Save' record cannot be read (");
      EXPECT_NE(warning.find(c.reason), std::string::npos) << c.what << ": " << run.AllLogText();
      EXPECT_NE(warning.find("kept under 'SaveBackup'"), std::string::npos) << c.what;
      // The planted record says 30, so reading it would give 31. A count of 1 shows that a new
      // record was started.
      EXPECT_EQ(SaveGameManager::GetOpenCount(), 1) << c.what;
    }
    // Searched after the run has closed its stores, so it covers what stays on disk.
    EXPECT_EQ(DatabaseBytes().find(token), std::string::npos) << c.what << ": the backup holds no readable token";
    AppRun run(data);
    EXPECT_EQ(run.settings().GetString("SaveBackup"), c.backup) << c.what << ": the backup survives";
    // This second run does not call LoadGame, so the stored count is still the 1 that the first
    // run wrote.
    EXPECT_EQ(run.Stored().openCount, 1) << c.what;
  }
}

// Loading adds one opening: INT_MAX - 1 goes up to INT_MAX, and INT_MAX stays as it is. Adding to
// it would overflow a signed int, which is undefined in C++.
TEST_F(SaveGameHardening, AnOpenCountAtTheTopOfItsRangeStaysThere) {
  for (const int stored : {INT_MAX - 1, INT_MAX}) {
    StoreSaveText("<SavedData><openCount>" + std::to_string(stored) + "</openCount></SavedData>");
    AppRun run(data);
    SaveGameManager::LoadGame();
    EXPECT_EQ(SaveGameManager::GetOpenCount(), INT_MAX) << stored;
    // Memory and the stored text are checked apart, since the limit has to hold in the written
    // record too.
    EXPECT_EQ(run.Stored().openCount, INT_MAX) << stored;
  }
}

// Removing the token must follow the XML and not one fixed spelling of the tag. If it missed a
// form, the readable token would be left in the settings database.
TEST_F(SaveGameHardening, TheBackupHoldsNoTokenWhateverItsTagLooksLike) {
  const std::string token = "TAG-TOKEN-c0d3";
  // Each record has one unreadable value, so it is read and its text kept as the backup.
  const std::string before = "<SavedData><openCount>x</openCount><savedClassData><joined>true</joined>";
  const std::string after = "<username>Bo</username></savedClassData></SavedData>";
  // The forms cover blanks and line breaks inside a tag, a `>` within a quoted attribute, a CDATA
  // section, a comment before the text and a namespace prefix. A search for the first `>` would
  // stop inside b='x>y' and cut in the wrong place.
  const std::string tags[] = {
      "<participantToken >" + token + "</participantToken>",
      "<participantToken a=\"1\" b='x>y'>" + token + "</participantToken>",
      "<participantToken\n\t>" + token + "</participantToken\n>",
      "<participantToken><![CDATA[" + token + "]]></participantToken>",
      "<participantToken><!-- note -->" + token + "</participantToken>",
      "<q:participantToken xmlns:q=\"urn:q\">" + token + "</q:participantToken>",
  };
  for (const auto& tag : tags) {
    TearDown();
    SetUp();
    StoreSaveText(before + tag + after);
    AppRun run(data);
    SaveGameManager::LoadGame();
    const std::string backup = run.settings().GetString("SaveBackup");
    // Full equality checks both sides: the whole element is gone, tags included, and no character
    // around it is lost.
    EXPECT_EQ(backup, before + after) << tag;
    EXPECT_EQ(DatabaseBytes().find(token), std::string::npos) << tag;
    EXPECT_EQ(run.AllLogText().find(token), std::string::npos) << tag;
  }
}

// The first run makes a working key and sealed token. Each case then puts these back, breaks one
// thing and starts a new run, whose log must carry the reason the store gave.
TEST_F(SaveGameHardening, CredentialFaultsAreLoggedWithTheStoresReason) {
  const std::string token = "REASON-TOKEN-51aa";
  const fs::path credentials = DataFolderStorage::CredentialsFolder(data);
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    auto& cls = SaveGameManager::Instance().savedData.savedClassData;
    cls.joined = true;
    cls.participantToken = token;
    SaveGameManager::SaveClassData();
  }
  // Used here only to find the file names of the key and the sealed token.
  platform::SodiumCredentialStore paths(credentials);
  struct Case {
    const char* what;
    std::function<void()> damage;
    LogLevel level;
    const char* line;
    const char* reason;
  };
  // Read before any case does its damage, so that every round can start from the files the first
  // run wrote.
  const std::string sealed = Slurp(paths.SecretPath("participantToken"));
  const Case cases[] = {
      {"a key of the wrong size", [&] { platform::Files::WriteAtomic(paths.KeyPath(), "short"); }, LogLevel::Warning,
       "[Save] The class membership has no readable participant token in the credential store (", "wrong size"},
      {"a sealed file that does not open",
       [&] {
         std::string changed = sealed;
         // Flipping one bit keeps the file at its full length, so the sealed token fails on its
         // content and not on its size.
         changed.back() ^= 1;
         platform::Files::WriteAtomic(paths.SecretPath("participantToken"), changed);
       },
       LogLevel::Warning, "[Save] The class membership has no readable participant token in the credential store (",
       "does not open"},
      {"a store folder that cannot be made",
       [&] {
         // A plain file under the folder's name makes creating the folder fail.
         fs::remove_all(credentials);
         platform::Files::WriteAtomic(credentials, "a file where the folder belongs");
       },
       LogLevel::Error, "[Save] The participant token could not be stored in the credential store (",
       "cannot create folder"},
  };
  const std::string key = Slurp(paths.KeyPath());
  for (const auto& c : cases) {
    // The working store of the first run, then the fault.
    std::error_code ec;
    // This clears the way when a plain file stands at the path. On a folder with content it fails
    // into `ec`, and the two writes below replace the files instead.
    fs::remove(credentials, ec);
    fs::create_directories(credentials);
    // Key and sealed token are put back as a pair, since the one was made with the other.
    platform::Files::WriteAtomic(paths.KeyPath(), key);
    platform::Files::WriteAtomic(paths.SecretPath("participantToken"), sealed);
    c.damage();
    AppRun run(data);
    SaveGameManager::LoadGame();
    // A token that did not open is set again, as class membership does after a new join.
    SaveGameManager::Instance().savedData.savedClassData.participantToken = token;
    // Saving hands the token to the store again, so a store that cannot take it has to report that
    // here at the latest.
    SaveGameManager::SaveClassData();
    const std::string line = run.Line(c.level, c.line);
    EXPECT_NE(line.find(c.reason), std::string::npos) << c.what << ":\n" << run.AllLogText();
    // The reason may describe the fault but must not quote the token.
    EXPECT_EQ(run.AllLogText().find(token), std::string::npos) << c.what;
  }
}
