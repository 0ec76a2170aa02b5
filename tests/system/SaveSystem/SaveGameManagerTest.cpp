/*
 * Drives SaveGameManager through whole app lifetimes on a temporary data folder and checks both
 * what it holds in memory and what it leaves on disk. An AppRun stands for one start of the app; a
 * test that ends one in an inner scope and makes another checks what survives a restart. The
 * manager is reached through static calls, so the run has to exist before LoadGame, and loading
 * adds one to the open count that many expectations follow. The record goes to the settings under
 * "Save", while the class token goes to the credential store, so token tests also search the raw
 * database files and the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Settings.h"
#include "platform/storage/CredentialStore.h"
#include "platform/storage/DataFolderStorage.h"
#include "platform/storage/SqliteSettings.h"
#include "support/TestWorld.h"
#include "system/SaveSystem/AppRun.h"
#include "system/DifficultySystem/DifficultySystem.h"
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

// Gives each test an empty data folder. StoreSaveText plants a record before a run opens the
// folder, and DatabaseBytes looks at the files themselves, past what the settings service would
// show.
class SaveGameManagerTest : public ::testing::Test {
 protected:
  fs::path data;
  void SetUp() override { data = test::MakeTempFolder("save"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  // Writes "Save" into the settings database as an earlier run would have left it.
  void StoreSaveText(const std::string& text) {
    std::error_code ec;
    fs::create_directories(data, ec);
    // The store closes when this function returns, so the planted text is on disk before the next
    // AppRun opens the database.
    auto s = platform::SqliteSettings::Open(DataFolderStorage::SettingsPath(data).string());
    ASSERT_NE(s, nullptr);
    s->SetString("Save", text);
    ASSERT_TRUE(s->Save());
  }
  std::string DatabaseBytes() {
    const std::string db = DataFolderStorage::SettingsPath(data).string();
    // The -wal file can hold pages that are not yet in the main file, so all three are read. One
    // that does not exist adds nothing.
    return Slurp(db) + Slurp(db + "-wal") + Slurp(db + "-shm");
  }
};

}  // namespace

// The first load finds no record and writes one with count 1; the second finds it and makes the
// count 2. The progress made in between must come back in every field.
TEST_F(SaveGameManagerTest, FirstStartWritesANewRecordAndEveryRestartCountsAndReadsItBack) {
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    EXPECT_TRUE(run.Logged(LogLevel::Warning, "No save file was found - creating a new one"));
    EXPECT_TRUE(run.Logged(LogLevel::Info,
                           "[Save] Loaded -- had 'Save' key: False, saveVersion: 1, difficulty: 1, class joined: "
                           "False, openCount: 1"));
    // Apart from the count, a new record equals a default SavedData. A field that gets another
    // starting value on first load would break this comparison.
    SavedData expected;
    expected.openCount = 1;
    EXPECT_EQ(run.Stored(), expected);
    EXPECT_EQ(DifficultySystem::GetDifficulty(), 1);
    // No save call follows: progress is stored by this call itself. The values differ from the
    // defaults, except the media type, whose default is Challenge as well.
    SaveGameManager::UpdateSavedDatForProgression(1, 2, 14, 321.5f, true, StoryChoiceIndicator::B, MediaType::Challenge);
  }
  AppRun run(data);
  SaveGameManager::LoadGame();
  EXPECT_FALSE(run.Logged(LogLevel::Warning, "No save file was found - creating a new one"));
  EXPECT_TRUE(run.Logged(LogLevel::Info,
                         "[Save] Loaded -- had 'Save' key: True, saveVersion: 1, difficulty: 1, class joined: False, "
                         "openCount: 2"));
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 2);
  EXPECT_EQ(run.Stored().openCount, 2);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapter(1), 2);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(1, 2), 14);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterTimeStamp(1, 2), 321.5f);
  EXPECT_TRUE(SaveGameManager::GetSavedFocusedChapterPartChallengeOutcome(1, 2));
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPartStoryIndicator(1, 2), StoryChoiceIndicator::B);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterMediatype(1, 2), MediaType::Challenge);
  // No record for the pair: the defaults.
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapter(0), 0);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(1, 0), 0);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterTimeStamp(1, 0), 0.0f);
  EXPECT_FALSE(SaveGameManager::GetSavedFocusedChapterPartChallengeOutcome(1, 0));
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPartStoryIndicator(1, 0), StoryChoiceIndicator::A);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterMediatype(1, 0), MediaType::Challenge);
}

// The text stops inside savedChapters. The count of 41 stands before the break, but nothing is
// taken from a record that does not parse, so the new one starts at 1.
TEST_F(SaveGameManagerTest, AnUnreadableRecordIsKeptAsABackupAndANewOneStarts) {
  const std::string broken = "<SavedData><openCount>41</openCount><savedChapters>";
  StoreSaveText(broken);
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    EXPECT_EQ(SaveGameManager::GetOpenCount(), 1);
    // The broken text is kept as it was, character for character, because it holds no token
    // element to remove.
    EXPECT_EQ(run.settings().GetString("SaveBackup"), broken);
    bool warned = false;
    // `rfind(..., 0) == 0` tests whether the text starts with the prefix. The reason in the
    // brackets comes from the XML reader, so only the parts around it are compared.
    for (const auto& m : run.log)
      warned |= m.level == LogLevel::Warning && m.text.rfind("[Save] The stored 'Save' record cannot be read (", 0) == 0 &&
                m.text.find("kept under 'SaveBackup'") != std::string::npos;
    EXPECT_TRUE(warned) << run.AllLogText();
    // The log tells of the key and not of its content: it is True here although the record could
    // not be used.
    EXPECT_TRUE(run.Logged(LogLevel::Info,
                           "[Save] Loaded -- had 'Save' key: True, saveVersion: 1, difficulty: 1, class joined: "
                           "False, openCount: 1"));
  }
  AppRun run(data);
  SaveGameManager::LoadGame();
  EXPECT_EQ(run.settings().GetString("SaveBackup"), broken) << "the backup survives restarts";
  // The second start reads the new record, so the count goes from 1 to 2 and no second backup is
  // needed.
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 2);
}

// A backup is not overwritten. With "SaveBackup" taken by the first text, the second goes to
// "SaveBackup;2", and the warning names the key that was really used.
TEST_F(SaveGameManagerTest, ALaterUnreadableRecordKeepsTheEarlierBackup) {
  const std::string first = "<SavedData><openCount>41</openCount><savedChapters>";
  const std::string second = "<SavedData><openCount>7</openCount><savedClassData>";
  StoreSaveText(first);
  { AppRun run(data); SaveGameManager::LoadGame(); }
  // This replaces the good record the first run left, as if the save had been damaged a second
  // time.
  StoreSaveText(second);
  AppRun run(data);
  SaveGameManager::LoadGame();
  EXPECT_EQ(run.settings().GetString("SaveBackup"), first);
  EXPECT_EQ(run.settings().GetString("SaveBackup;2"), second);
  bool warned = false;
  for (const auto& m : run.log) warned |= m.text.find("kept under 'SaveBackup;2'") != std::string::npos;
  EXPECT_TRUE(warned) << run.AllLogText();
}

// The XML is well formed and only one value is bad. The count falls back to 0 and is then counted
// up to 1, while the difficulty of 2 is kept. The original text is still backed up, since the next
// write replaces the `x`.
TEST_F(SaveGameManagerTest, AnUnreadableValueKeepsTheRestAndTheOriginalText) {
  const std::string text = "<SavedData><openCount>x</openCount><savedOptionData><difficulty>2</difficulty>"
                           "</savedOptionData></SavedData>";
  StoreSaveText(text);
  AppRun run(data);
  SaveGameManager::LoadGame();
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 1);
  EXPECT_EQ(SaveGameManager::GetSavedDifficulty(), 2);
  EXPECT_EQ(run.settings().GetString("SaveBackup"), text);
}

// A version below 1 resets the difficulty from 2 to 1. Version 1 keeps the 2, and so does a record
// without the element, which is treated as the current version.
TEST_F(SaveGameManagerTest, OldVersionsAreMigrated) {
  struct Case {
    const char* version;  // nullptr: element absent
    int difficultyAfter;
    bool migrated;
  };
  for (const Case c : {Case{"0", 1, true}, Case{"-3", 1, true}, Case{"1", 2, false}, Case{nullptr, 2, false}}) {
    std::string text = "<SavedData>";
    if (c.version) text += std::string("<saveVersion>") + c.version + "</saveVersion>";
    text += "<savedOptionData><difficulty>2</difficulty></savedOptionData></SavedData>";
    // Each round writes over the record that the round before left in the same folder.
    StoreSaveText(text);
    AppRun run(data);
    SaveGameManager::LoadGame();
    const std::string which = c.version ? c.version : "absent";
    EXPECT_EQ(SaveGameManager::GetSavedDifficulty(), c.difficultyAfter) << which;
    // The difficulty system holds a value of its own, so it must follow the migrated record and
    // not the text that was stored.
    EXPECT_EQ(DifficultySystem::GetDifficulty(), c.difficultyAfter) << which;
    // Compared with the flag, so the message must also be missing where nothing was migrated.
    EXPECT_EQ(run.Logged(LogLevel::Info, "[Save] Migrated to version 1: difficulty reset to Mellem."), c.migrated)
        << which;
    EXPECT_EQ(run.Stored().saveVersion, 1) << which;
  }
}

// The list holds one entry for each pair of story and chapter, with the latest progress at the
// end. Code that looks a chapter up by its place in the list has to allow for entries that move.
TEST_F(SaveGameManagerTest, ProgressKeepsEachChapterOnceInOrderOfProgress) {
  AppRun run(data);
  SaveGameManager::LoadGame();
  // The order is read from the stored record and not from memory, so each check also shows that
  // the change was saved.
  auto order = [&] {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : run.Stored().savedChapters) out.emplace_back(c.storyRef, c.chapterID);
    return out;
  };
  // Set to another story first, so the 0 expected below must come from the progress call.
  SaveGameManager::Instance().savedData.storyID = 1;
  SaveGameManager::UpdateSavedDatForProgression(0, 1, 5, 10, false, StoryChoiceIndicator::A, MediaType::Part);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedStory(), 0);
  SaveGameManager::UpdateSavedDatForProgression(0, 0, 2, 3, false, StoryChoiceIndicator::A, MediaType::Part);
  EXPECT_EQ(order(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
  // The focused chapter is that of the story's first entry in the list, not the last: with (0,1)
  // before (0,0) it is 1.
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapter(0), 1);

  SaveGameManager::SetChapterAsFinished(0, 1);
  EXPECT_TRUE(SaveGameManager::CheckIfChapterIsFinished(0, 1));
  // Marking a chapter as finished is saved at once and leaves the entry in its place.
  EXPECT_TRUE(run.Stored().savedChapters[0].chapterIsFinished);
  // New progress on a chapter that is already listed moves its entry to the end and adds no second
  // one. (0,0) is now first, so the focused chapter becomes 0.
  SaveGameManager::UpdateSavedDatForProgression(0, 1, 9, 70, true, StoryChoiceIndicator::D, MediaType::StoryChoice);
  EXPECT_EQ(order(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapter(0), 0);
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(0, 1)) << "progress clears the finished mark";
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 1), 9);

  SaveGameManager::ResetByChapter(0, 0);
  EXPECT_EQ(order(), (std::vector<std::pair<int, int>>{{0, 1}}));
  // Resetting a chapter that has no entry leaves the list as it is.
  SaveGameManager::ResetByChapter(3, 3);
  EXPECT_EQ(order(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

// The stop time is stored 60 seconds back and not below 0: 45 gives 0, 150 gives 90 and 61 gives
// 1. It changes only memory until something else saves the record.
TEST_F(SaveGameManagerTest, TheStopTimeStampIsSetBackAMinuteAndWaitsForTheNextSave) {
  AppRun run(data);
  SaveGameManager::LoadGame();
  SaveGameManager::UpdateSavedDatForProgression(0, 0, 4, 200, false, StoryChoiceIndicator::A, MediaType::Part);
  // Taken before the stop times are set, to compare with the stored text after them.
  const std::string before = run.settings().GetString("Save");

  SaveGameManager::SetSavedFocusedChapterTimeStamp(0, 0, 45);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterTimeStamp(0, 0), 0.0f);
  SaveGameManager::SetSavedFocusedChapterTimeStamp(0, 0, 150);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterTimeStamp(0, 0), 90.0f);
  // Setting the time leaves the other fields of the entry alone.
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 0), 4);
  SaveGameManager::SetSavedFocusedChapterTimeStamp(2, 1, 61);  // no record yet: appended
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterTimeStamp(2, 1), 1.0f);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(2, 1), 0);
  EXPECT_EQ(run.settings().GetString("Save"), before) << "not saved by itself";

  // A chapter without record: nothing changes, but the record is still saved.
  SaveGameManager::SetChapterAsFinished(5, 5);
  EXPECT_FALSE(SaveGameManager::CheckIfChapterIsFinished(5, 5));
  const SavedData stored = run.Stored();
  // Two entries: the one from the progress call and the one the stop time added for (2,1). (5,5)
  // is not added, but its save carries the waiting stop times into the stored record.
  ASSERT_EQ(stored.savedChapters.size(), 2u);
  EXPECT_EQ(stored.savedChapters[0].timeStamp, 90.0f);
  EXPECT_EQ(stored.savedChapters[1].storyRef, 2);
}

// Progress, open count and difficulty go back to their start values, while every field of the
// class membership stays, so a player who resets the game is still in the class.
TEST_F(SaveGameManagerTest, ResetAllKeepsTheClassMembership) {
  AppRun run(data);
  SaveGameManager::LoadGame();
  // The second load brings the count to 2, to tell it apart from the 1 of a new record.
  SaveGameManager::LoadGame();
  auto& cls = SaveGameManager::Instance().savedData.savedClassData;
  cls.joined = true;
  cls.code = "abc123";
  cls.participantId = 17;
  cls.participantToken = "tok-reset-keeps";
  cls.username = "Ida";
  cls.className = "6.A";
  cls.schoolName = "Skolen";
  cls.eventName = "Løbet";
  // A copy, since `cls` refers into the manager's own data and would change along with it.
  const SavedClassData kept = cls;
  SaveGameManager::SaveClassData();
  DifficultySystem::ChangeDifficulty(2);
  SaveGameManager::UpdateSavedDatForProgression(1, 1, 3, 4, false, StoryChoiceIndicator::A, MediaType::Part);
  ASSERT_EQ(SaveGameManager::GetOpenCount(), 2);

  SaveGameManager::ResetAll();
  // A reset sets the count to 0 and not to 1, because it is not an opening.
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 0);
  EXPECT_EQ(SaveGameManager::GetSavedDifficulty(), 1);
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 1);
  EXPECT_EQ(SaveGameManager::Instance().savedData.savedClassData, kept);
  const SavedData stored = run.Stored();
  EXPECT_TRUE(stored.savedChapters.empty());
  EXPECT_EQ(stored.openCount, 0);
  EXPECT_EQ(stored.savedOptionData.difficulty, 1);
  // The stored membership is checked field by field: the saved text does not carry the token, so
  // it would not equal `kept` as a whole.
  EXPECT_TRUE(stored.savedClassData.joined);
  EXPECT_EQ(stored.savedClassData.eventName, "Løbet");
}

// The token must show up neither in the record, the database files nor the log, and still be there
// after a restart. Then leaving the class must remove it from the credential store too.
TEST_F(SaveGameManagerTest, TheTokenLivesOnlyInTheCredentialStore) {
  const std::string token = "tok-5e1f-SECRET-aa90";
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    auto& cls = SaveGameManager::Instance().savedData.savedClassData;
    cls.joined = true;
    cls.participantId = 3;
    cls.participantToken = token;
    SaveGameManager::SaveClassData();
    EXPECT_EQ(run.settings().GetString("Save").find(token), std::string::npos);
    // Searched with the database open, when the side files may still hold pages that closing would
    // clear away.
    EXPECT_EQ(DatabaseBytes().find(token), std::string::npos) << "while the store is open";
    EXPECT_EQ(run.AllLogText().find(token), std::string::npos);
  }
  EXPECT_EQ(DatabaseBytes().find(token), std::string::npos);
  // A piece from the middle of the token, to catch one that was written only in part.
  EXPECT_EQ(DatabaseBytes().find("5e1f"), std::string::npos);
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    // The record on disk has no token, so this value was put together from the settings and the
    // credential store during loading.
    EXPECT_EQ(SaveGameManager::Instance().savedData.savedClassData.participantToken, token);
    EXPECT_TRUE(run.Logged(LogLevel::Info,
                           "[Save] Loaded -- had 'Save' key: True, saveVersion: 1, difficulty: 1, class joined: True, "
                           "openCount: 2"));
    // Leaving the class removes the token from the store.
    auto& cls = SaveGameManager::Instance().savedData.savedClassData;
    // An empty membership has an empty token, and saving it after a good load erases the stored
    // one. After an unreadable record the same call must not erase;
    // ANewRecordLeavesTheCredentialStoreAlone covers that.
    cls = SavedClassData{};
    SaveGameManager::SaveClassData();
    EXPECT_EQ(run.world->Service<platform::CredentialStore>().Get("participantToken"), std::nullopt);
  }
}

// An older record carries the token as plain text. Loading moves it to the credential store and
// writes the record again without it, while the rest of the membership stays.
TEST_F(SaveGameManagerTest, AReadableTokenFromAnOlderRecordIsMovedIntoTheCredentialStore) {
  const std::string token = "LEGACY-TOKEN-0042-readable";
  StoreSaveText("<SavedData><openCount>5</openCount><savedClassData><joined>true</joined><participantId>8"
                "</participantId><participantToken>" +
                token + "</participantToken><username>Bo</username></savedClassData></SavedData>");
  // Without this check a search that could never find the token would let all the later ones pass.
  ASSERT_NE(DatabaseBytes().find(token), std::string::npos) << "the probe must see the readable token";
  {
    AppRun run(data);
    SaveGameManager::LoadGame();
    EXPECT_EQ(SaveGameManager::Instance().savedData.savedClassData.participantToken, token);
    EXPECT_EQ(run.world->Service<platform::CredentialStore>().Get("participantToken"), token);
    EXPECT_EQ(run.settings().GetString("Save").find(token), std::string::npos);
    EXPECT_EQ(run.AllLogText().find(token), std::string::npos);
    // Taking the token out of the record is not enough, since SQLite can leave old content in free
    // pages or in the -wal file. The bytes must be gone while the run is still open.
    EXPECT_EQ(DatabaseBytes().find(token), std::string::npos) << "gone from the settings file at once";
  }
  EXPECT_EQ(DatabaseBytes().find(token), std::string::npos) << "and after close";
  AppRun run(data);
  SaveGameManager::LoadGame();
  EXPECT_EQ(SaveGameManager::Instance().savedData.savedClassData.participantToken, token);
  EXPECT_EQ(SaveGameManager::Instance().savedData.savedClassData.username, "Bo");
  // The stored count of 5 is raised by two loads, so the moved record was carried on and not
  // started anew.
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 7);
}

// The token has to be taken out of the backup even when the text cannot be parsed. Where it goes
// depends on that: a record that parses gives its token to the normal entry, a broken one has
// something sealed under "participantToken.backup".
TEST_F(SaveGameManagerTest, TheBackupOfAnUnreadableRecordNeverHoldsAReadableToken) {
  const std::string token = "BACKUP-TOKEN-77d1-readable";
  struct Case {
    const char* what;
    std::string text;
    bool parses;
  };
  const std::string cls = "<savedClassData><joined>true</joined><participantToken>" + token + "</participantToken>";
  // In the second case the token element has no end tag, so the token runs to the end of the text.
  // A removal that waits for the end tag would leave it readable.
  const Case cases[] = {
      {"broken XML", "<SavedData><openCount>9</openCount>" + cls + "<username>Bo", false},
      {"token element left open", "<SavedData><savedClassData><joined>true</joined><participantToken>" + token, false},
      {"one bad value", "<SavedData><openCount>x</openCount>" + cls + "</savedClassData></SavedData>", true},
  };
  for (const auto& c : cases) {
    // A new folder for each case, as backups and credentials of the case before would otherwise
    // still be there.
    TearDown();
    SetUp();
    StoreSaveText(c.text);
    AppRun run(data);
    SaveGameManager::LoadGame();
    const std::string backup = run.settings().GetString("SaveBackup");
    EXPECT_FALSE(backup.empty()) << c.what;
    EXPECT_EQ(backup.find(token), std::string::npos) << c.what << ": " << backup;
    // Guards against the easy way out of dropping the whole text: what stands before the token
    // must still be in the backup.
    EXPECT_NE(backup.find("<joined>true</joined>"), std::string::npos) << c.what << ": the rest is kept";
    EXPECT_EQ(DatabaseBytes().find(token), std::string::npos) << c.what;
    EXPECT_EQ(run.AllLogText().find(token), std::string::npos) << c.what;
    auto& credentials = run.world->Service<platform::CredentialStore>();
    if (c.parses) {
      EXPECT_EQ(credentials.Get("participantToken"), token) << c.what;
    } else {
      // The membership of a broken record is unknown, so its token must not become the active one.
      EXPECT_EQ(credentials.Get("participantToken"), std::nullopt) << c.what;
      EXPECT_TRUE(credentials.Get("participantToken.backup").has_value()) << c.what;
    }
  }
}

TEST_F(SaveGameManagerTest, ANewRecordLeavesTheCredentialStoreAlone) {
  // The stored record is unreadable, so its class membership is unknown: the sealed token
  // must stay for a recovery from the backup.
  {
    AppRun run(data);
    // Put straight into the store, with no "Save" record that names it.
    ASSERT_TRUE(run.world->Service<platform::CredentialStore>().Put("participantToken", "tok-keep"));
  }
  StoreSaveText("garbage");
  AppRun run(data);
  SaveGameManager::LoadGame();
  // The new record has an empty token, which would normally erase the stored one. Here it must
  // not.
  SaveGameManager::SaveClassData();
  EXPECT_EQ(run.world->Service<platform::CredentialStore>().Get("participantToken"), "tok-keep");
}

// This World has no storage installed, so there are no settings to read or write. The manager
// still counts the opening and keeps progress in memory.
TEST(SaveGameManagerWithoutStore, ProgressIsKeptInMemoryAndTheGapIsLogged) {
  World w;
  std::vector<LogMessage> log;
  auto sub = w.log().Subscribe([&](const void*, const LogMessage& m) { log.push_back(m); });
  SaveGameManager::LoadGame();
  SaveGameManager::UpdateSavedDatForProgression(0, 1, 2, 3, false, StoryChoiceIndicator::A, MediaType::Part);
  EXPECT_EQ(SaveGameManager::GetOpenCount(), 1);
  EXPECT_EQ(SaveGameManager::GetSavedFocusedChapterPart(0, 1), 2);
  int errors = 0;
  for (const auto& m : log) errors += m.level == LogLevel::Error;
  // Loading and progress both meet the missing store, but it is logged as one error and not once
  // for each call.
  EXPECT_EQ(errors, 1);
}

namespace {
// A credential store that cannot take anything (a full or read-only disk).
class RefusingCredentialStore : public platform::CredentialStore {
 public:
  bool Put(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> Get(const std::string&) const override { return std::nullopt; }
  bool Erase(const std::string&) override { return false; }
};
}  // namespace

// The readable token may leave the record only once the credential store has it. Dropping it first
// would lose the membership when the store refuses.
TEST_F(SaveGameManagerTest, AnOlderRecordsTokenStaysInTheRecordUntilTheCredentialStoreTakesIt) {
  const std::string token = "LEGACY-TOKEN-9d3e-readable";
  StoreSaveText("<SavedData><openCount>2</openCount><savedClassData><joined>true</joined><participantToken>" +
                token + "</participantToken></savedClassData></SavedData>");
  {
    AppRun run(data);
    // Swapped in before LoadGame, since loading is what tries to move the token.
    run.world->services().Set<platform::CredentialStore>(std::make_unique<RefusingCredentialStore>());
    SaveGameManager::LoadGame();
    EXPECT_NE(run.settings().GetString("Save").find(token), std::string::npos) << "not dropped when it cannot be sealed";
    EXPECT_TRUE(run.Logged(LogLevel::Error, "[Save] The participant token could not be stored in the credential store"));
  }
  // The token left in the record lets this start try again, and now it is moved and taken out of
  // the text.
  AppRun run(data);  // the real store works again
  SaveGameManager::LoadGame();
  EXPECT_EQ(SaveGameManager::Instance().savedData.savedClassData.participantToken, token);
  EXPECT_EQ(run.world->Service<platform::CredentialStore>().Get("participantToken"), token);
  EXPECT_EQ(run.settings().GetString("Save").find(token), std::string::npos);
}
