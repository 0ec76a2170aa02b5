/*
 * Keeps the player's progress as one XML text under a settings key, and the participant token
 * apart from it in the credential store. The static calls go through Instance(), which finds or
 * creates the one manager, to the underscore methods that work on savedData in memory. _LoadGame
 * must come first: it reads the record, migrates it, fetches the token, counts the opening and
 * saves. Save() writes the whole record each time, so calling it before the load would replace the
 * stored progress with what memory holds.
 */
#include "system/SaveSystem/SaveGameManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Settings.h"
#include "platform/storage/CredentialStore.h"
#include "platform/storage/SqliteSettings.h"
#include "platform/text/Format.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/EventSystem/EventController.h"
#include "system/GUI/GUIManager.h"
#include "system/SaveSystem/SavedDataXml.h"

namespace qor {

using platform::Format;

namespace {

// A stored credential fault with the store's reason, when it gives one.
std::string WithReason(const std::string& what, const platform::CredentialStore* store) {
  if (!store) return what + " (no credential store)";
  return store->lastError().empty() ? what : what + " (" + store->lastError() + ")";
}

// The value stored under `key` as text. When it is no text (a number, or a kind this
// version does not read), `notText` says so and the value comes in its text form.
std::string StoredText(const platform::Settings& settings, const std::string& key, std::string* notText) {
  // The key must exist, as _LoadGame has checked: a missing one would give back both defaults
  // below and pass for a number.
  if (auto* sqlite = dynamic_cast<const platform::SqliteSettings*>(&settings)) {
    if (auto foreign = sqlite->Foreign(key)) {
      *notText = "it is stored as a value of kind " + std::to_string(foreign->kind) + ", which this version does not read";
      return foreign->text;
    }
  }
  // A key of another kind reads as whichever default is given.
  const std::string text = settings.GetString(key, "\x01");
  // Two different defaults are tried because the stored text could itself equal the first. Only a
  // value that echoes both is no text.
  if (text != "\x01" || settings.GetString(key, "\x02") != "\x02") return text;
  *notText = "it is stored as a number, not as text";
  // NaN as the default shows that the value is no float either; it is then read as an integer, so
  // a stored 3 comes out as "3".
  const float f = settings.GetFloat(key, std::nanf(""));
  return std::isnan(f) ? std::to_string(settings.GetInt(key)) : SavedDataXml::FloatText(f);
}

}  // namespace

SaveGameManager& SaveGameManager::Instance() {
  // A manager that has registered itself in Awake is used as it is; otherwise the first call
  // creates one in the current scene.
  if (auto* m = platform::SingleInstance<SaveGameManager>::Get()) return *m;
  auto& obj = platform::World::Current().scene().CreateObject("SaveGameManager");
  return obj.AddComponent<SaveGameManager>();
}

void SaveGameManager::Awake() { platform::SingleInstance<SaveGameManager>::Register(this); }

// ---- static facade ----

void SaveGameManager::LoadGame() { Instance()._LoadGame(); }
int SaveGameManager::GetSavedFocusedStory() { return Instance()._GetSavedFocusedStory(); }
int SaveGameManager::GetSavedDifficulty() { return Instance()._GetSavedDifficulty(); }
void SaveGameManager::SetSavedDifficulty(int difficulty) { Instance()._SetSavedDifficulty(difficulty); }
int SaveGameManager::GetSavedFocusedChapter(int storyID) { return Instance()._GetSavedFocusedChapter(storyID); }
int SaveGameManager::GetSavedFocusedChapterPart(int storyID, int chapterID) {
  return Instance()._GetSavedFocusedChapterPart(storyID, chapterID);
}
float SaveGameManager::GetSavedFocusedChapterTimeStamp(int storyID, int chapterID) {
  return Instance()._GetSavedFocusedChapterTimeStamp(storyID, chapterID);
}
StoryChoiceIndicator SaveGameManager::GetSavedFocusedChapterPartStoryIndicator(int storyID, int chapterID) {
  return Instance()._GetSavedFocusedChapterPartStoryIndicator(storyID, chapterID);
}
bool SaveGameManager::GetSavedFocusedChapterPartChallengeOutcome(int storyID, int chapterID) {
  return Instance()._GetSavedFocusedChapterPartChallengeOutcome(storyID, chapterID);
}
MediaType SaveGameManager::GetSavedFocusedChapterMediatype(int storyID, int chapterID) {
  return Instance()._GetSavedFocusedChapterMediatype(storyID, chapterID);
}
void SaveGameManager::SetSavedFocusedChapterTimeStamp(int storyID, int chapterID, float timeStampToSave) {
  Instance()._SetSavedFocusedChapterTimeStamp(storyID, chapterID, timeStampToSave);
}
void SaveGameManager::UpdateSavedDatForProgression(int storyID, int chapterID, int partID, float timeStamp,
                                                   bool challengeOutcome, StoryChoiceIndicator storyChoiceIndicator,
                                                   MediaType mediaType) {
  Instance()._UpdateSavedDatForProgression(storyID, chapterID, partID, timeStamp, challengeOutcome,
                                           storyChoiceIndicator, mediaType);
}
bool SaveGameManager::CheckIfChapterIsFinished(int storyID, int chapterID) {
  return Instance()._CheckIfChapterIsFinished(storyID, chapterID);
}
void SaveGameManager::SetChapterAsFinished(int storyID, int chapterID) {
  Instance()._SetChapterAsFinished(storyID, chapterID);
}
void SaveGameManager::ResetByChapter(int storyID, int chapterID) { Instance()._ResetByChapter(storyID, chapterID); }
void SaveGameManager::ResetAll() { Instance()._ResetAll(); }
int SaveGameManager::GetOpenCount() { return Instance()._GetOpenCount(); }
void SaveGameManager::SaveClassData() { Instance()._SaveClassData(); }

// ---- load and save ----

std::string SaveGameManager::FreeBackupKey(const platform::Settings& settings) {
  std::string key = BackupKey;
  // With the plain backup key and the one ending in ";2" taken, the result ends in ";3". The first
  // gap is used, so a removed backup frees its key.
  for (int n = 2; settings.HasKey(key); ++n) key = std::string(BackupKey) + ";" + std::to_string(n);
  return key;
}

void SaveGameManager::_LoadGame() {
  auto& log = world().log();
  auto* store = world().services().Find<platform::Settings>();
  if (!store) {
    log.Error("[Save] No stored settings: progress is kept for this run only");
    warnedNoSettings_ = true;
  }
  // Without a settings service an empty one in memory takes its place, so the load follows the
  // same path and finds no key. Save() looks the service up itself and writes nothing here.
  platform::MemorySettings none;
  auto& settings = store ? *store : none;
  const bool hadKey = settings.HasKey(SaveKey);
  bool readableToken = false;
  // Stays true for a missing and for an unreadable record alike; only a record that was parsed
  // clears it.
  bool freshRecord = true;
  bool textHeldToken = false;
  if (hadKey) {
    // A value of another kind under the key is an unreadable record too: it is kept before
    // anything is written there.
    std::string notText;
    const std::string text = StoredText(settings, SaveKey, &notText);
    SavedDataXml::ReadResult read;
    // A value that is no text skips the parser and goes into the unreadable branch below with its
    // own reason.
    if (notText.empty()) {
      read = SavedDataXml::Read(text);
    } else {
      read.error = notText;
    }
    // The backup keeps the stored text, except a participant token in the clear.
    std::string cutToken;
    const std::string backup = SavedDataXml::WithoutToken(text, &cutToken);
    // A difference in length means that something was cut out; the settings file is then scrubbed
    // after the save.
    textHeldToken = backup.size() != text.size();
    // An earlier backup is never overwritten: a later one takes the next free key.
    const std::string backupKey = FreeBackupKey(settings);
    if (!read.record) {
      // Progress is never dropped silently: the text stays under the backup key.
      settings.SetString(backupKey, backup);
      if (!cutToken.empty()) {
        // The cut token goes under a credential name of its own, so the token of the new record
        // does not take its place.
        auto* credentials = world().services().Find<platform::CredentialStore>();
        if (!credentials || !credentials->Put(BackupTokenCredentialName, cutToken))
          log.Warning(WithReason("[Save] The participant token of the unreadable record could not be kept", credentials));
      }
      log.Warning("[Save] The stored 'Save' record cannot be read (" + read.error + "); it is kept under '" +
                  backupKey + "' and a new record is started");
      // Starts from defaults again, since savedData may still hold the values of an earlier load.
      savedData = SavedData{};
    } else {
      savedData = std::move(*read.record);
      freshRecord = false;
      readableToken = read.hadReadableToken;
      if (!read.badFields.empty()) {
        std::string fields;
        for (const auto& f : read.badFields) fields += (fields.empty() ? "" : ", ") + f;
        // Has to come before the Save() further down, which writes over the text that still holds
        // the unreadable values.
        settings.SetString(backupKey, backup);
        log.Warning("[Save] Unreadable values in the stored 'Save' record keep their defaults (" + fields +
                    "); the stored text is kept under '" + backupKey + "'");
      }
      Migrate();
    }
  } else {
    savedData = SavedData{};
    log.Warning("No save file was found - creating a new one");
  }

  if (freshRecord) {
    // A new record leaves whatever the credential store holds alone until a token is set.
    storedToken_.clear();
    // An empty token that counts as known makes StoreToken return at once, so the save below
    // neither writes nor erases a credential.
    storedTokenKnown_ = true;
  } else {
    LoadToken(readableToken);
  }

  // A count at the top of its range stays there.
  if (savedData.openCount < std::numeric_limits<int>::max()) savedData.openCount += 1;
  // Saves even when nothing but the count has changed; the same write carries the migration and a
  // token's move out of the record.
  Save();
  // Comes after Save(), because until then the settings still hold the old text.
  if (textHeldToken) {
    // The readable copy must not wait in the settings file until it is closed.
    if (auto* sqlite = dynamic_cast<platform::SqliteSettings*>(store)) sqlite->Scrub();
  }
  // Runs once the record is settled, so the difficulty it picks up is the loaded and migrated one.
  DifficultySystem::ReloadFromSave();
  log.Info(Format("[Save] Loaded -- had 'Save' key: {0}, saveVersion: {1}, difficulty: {2}, class joined: {3}, "
                  "openCount: {4}",
                  hadKey, savedData.saveVersion, savedData.savedOptionData.difficulty, savedData.savedClassData.joined,
                  savedData.openCount));
}

void SaveGameManager::Migrate() {
  // A record of version 0 with difficulty 2 comes out with difficulty 1; one of version 1 keeps
  // its 2. Nothing is written here, as _LoadGame saves afterwards.
  if (savedData.saveVersion <= 0) {
    savedData.savedOptionData.difficulty = 1;
    world().log().Info("[Save] Migrated to version 1: difficulty reset to Mellem.");
  }
  savedData.saveVersion = SavedData::CurrentSaveVersion;
}

void SaveGameManager::LoadToken(bool hadReadableToken) {
  auto& token = savedData.savedClassData.participantToken;
  auto* store = world().services().Find<platform::CredentialStore>();
  if (hadReadableToken) {
    // Rewritten in protected form by the next save.
    storedTokenKnown_ = false;
    // The token is already in savedData, read from the record. Marking the stored one as unknown
    // forces StoreToken to write it, and this flag lets Save() leave it in the record should that
    // fail.
    legacyTokenInRecord_ = true;
    world().log().Info("[Save] The participant token moves into the credential store");
    return;
  }
  if (!store) {
    // What the store holds stays unknown, so StoreToken cannot take its shortcut and looks for a
    // store again at each save.
    storedTokenKnown_ = false;
    return;
  }
  if (auto sealed = store->Get(TokenCredentialName)) {
    token = *sealed;
    storedToken_ = *sealed;
  } else {
    // A credential that cannot be read counts as a known empty token. Token and stored copy are
    // then equal, so the following saves do not erase what the store may still hold.
    token.clear();
    storedToken_.clear();
    if (savedData.savedClassData.joined)
      world().log().Warning(
          WithReason("[Save] The class membership has no readable participant token in the credential store", store));
  }
  storedTokenKnown_ = true;
}

bool SaveGameManager::StoreToken() {
  const std::string& token = savedData.savedClassData.participantToken;
  // Spares the credential store a write at each save of progress: only a changed token, or one
  // whose stored state is unknown, goes further.
  if (storedTokenKnown_ && token == storedToken_) return true;
  auto* store = world().services().Find<platform::CredentialStore>();
  if (!store) {
    // Warned once per manager, since saves are frequent, and not for an empty token, which has
    // nothing to lose.
    if (!token.empty() && !warnedNoCredentialStore_) {
      warnedNoCredentialStore_ = true;
      world().log().Warning("[Save] No credential store: the participant token is kept for this run only");
    }
    return false;
  }
  const bool ok = token.empty() ? store->Erase(TokenCredentialName) : store->Put(TokenCredentialName, token);
  // storedToken_ keeps its old value on failure, so the next save finds the difference and tries
  // again.
  if (!ok) {
    world().log().Error(WithReason("[Save] The participant token could not be stored in the credential store", store));
    return false;
  }
  storedToken_ = token;
  storedTokenKnown_ = true;
  return true;
}

bool SaveGameManager::Save() {
  // The token goes into the credential store first. When that fails (logged) the record is
  // still stored without the token, which is kept in memory for this run only; a token that
  // an older record held in the clear stays in the record until the store takes it, so it is
  // not lost.
  const bool tokenStored = StoreToken();
  // Once the store has taken a token this stays false until another load, so a later failure to
  // store a new token does not put that one into the record in the clear.
  if (tokenStored) legacyTokenInRecord_ = false;
  const bool keepTokenInRecord =
      !tokenStored && legacyTokenInRecord_ && !savedData.savedClassData.participantToken.empty();
  auto* settings = world().services().Find<platform::Settings>();
  if (!settings) {
    if (!warnedNoSettings_) world().log().Error("[Save] No stored settings: progress is kept for this run only");
    warnedNoSettings_ = true;
    return false;
  }
  settings->SetString(SaveKey, SavedDataXml::Write(savedData, keepTokenInRecord));
  // SetString alone does not finish the job; the result of this call decides what Save() returns.
  // A failure leaves savedData untouched in memory, so the next save that works carries the
  // change. A token that could not be stored does not by itself make Save() return false.
  if (!settings->Save()) {
    std::string why;
    if (auto* sqlite = dynamic_cast<platform::SqliteSettings*>(settings); sqlite && !sqlite->lastError().empty())
      why = " (" + sqlite->lastError() + ")";
    world().log().Error("[Save] The saved record could not be written to the stored settings" + why);
    return false;
  }
  return true;
}

// ---- the record ----

const SavedChapterData* SaveGameManager::Matching(int storyID, int chapterID) const {
  // The first match in list order counts, and the pointer holds only until the list is changed.
  for (const auto& c : savedData.savedChapters)
    if (c.storyRef == storyID && c.chapterID == chapterID) return &c;
  return nullptr;
}

SavedChapterData* SaveGameManager::Matching(int storyID, int chapterID) {
  // Casting const away is allowed because this overload runs on a manager that is not const
  // itself.
  return const_cast<SavedChapterData*>(std::as_const(*this).Matching(storyID, chapterID));
}

void SaveGameManager::EraseMatching(int storyID, int chapterID) {
  auto& list = savedData.savedChapters;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const SavedChapterData& c) { return c.storyRef == storyID && c.chapterID == chapterID; });
  // Removes one entry at most; without a match the list stays as it is.
  if (it != list.end()) list.erase(it);
}

void SaveGameManager::_SetSavedDifficulty(int difficulty) {
  savedData.savedOptionData.difficulty = difficulty;
  Save();
}

int SaveGameManager::_GetSavedFocusedChapter(int storyID) const {
  // List order decides, not the chapter number; 0 means that the story has no entry.
  for (const auto& c : savedData.savedChapters)
    if (c.storyRef == storyID) return c.chapterID;
  return 0;
}

int SaveGameManager::_GetSavedFocusedChapterPart(int storyID, int chapterID) const {
  const auto* c = Matching(storyID, chapterID);
  return c ? c->partID : 0;
}

float SaveGameManager::_GetSavedFocusedChapterTimeStamp(int storyID, int chapterID) const {
  const auto* c = Matching(storyID, chapterID);
  return c ? c->timeStamp : 0.0f;
}

StoryChoiceIndicator SaveGameManager::_GetSavedFocusedChapterPartStoryIndicator(int storyID, int chapterID) const {
  const auto* c = Matching(storyID, chapterID);
  return c ? c->storyChoiceIndicator : StoryChoiceIndicator::A;
}

bool SaveGameManager::_GetSavedFocusedChapterPartChallengeOutcome(int storyID, int chapterID) const {
  const auto* c = Matching(storyID, chapterID);
  return c ? c->challengeOutcome : false;
}

MediaType SaveGameManager::_GetSavedFocusedChapterMediatype(int storyID, int chapterID) const {
  const auto* c = Matching(storyID, chapterID);
  // Without an entry the getters give a default, here Challenge, which a caller cannot tell from a
  // saved value of the same kind.
  return c ? c->mediaType : MediaType::Challenge;
}

void SaveGameManager::_SetSavedFocusedChapterTimeStamp(int storyID, int chapterID, float timeStampToSave) {
  auto* c = Matching(storyID, chapterID);
  if (!c) {
    SavedChapterData fresh;
    fresh.storyRef = storyID;
    fresh.chapterID = chapterID;
    savedData.savedChapters.push_back(fresh);
    // Taken after push_back, which may move the whole list to new memory.
    c = &savedData.savedChapters.back();
  }
  // A stop time that is no number would resume nowhere: it counts as the start.
  const float t = std::isfinite(timeStampToSave) ? timeStampToSave : 0.0f;
  // Goes back 60 from the stop, but not below the start: 200 gives 140 and 45 gives 0. The finite
  // check has to come first, as std::max would hand a NaN straight through. Only memory changes
  // here; the next Save() stores it.
  c->timeStamp = std::max(t - 60.0f, 0.0f);
}

void SaveGameManager::_UpdateSavedDatForProgression(int storyID, int chapterID, int partID, float timeStamp,
                                                    bool challengeOutcome, StoryChoiceIndicator storyChoiceIndicator,
                                                    MediaType mediaType) {
  savedData.storyID = 0;
  // The old entry is replaced, not edited: its finished mark is lost and the new entry goes to the
  // end of the list. The time stamp is kept as given, without the step back that the time stamp
  // setter makes.
  EraseMatching(storyID, chapterID);
  SavedChapterData c;
  c.storyRef = storyID;
  c.chapterID = chapterID;
  c.partID = partID;
  c.timeStamp = timeStamp;
  c.challengeOutcome = challengeOutcome;
  c.storyChoiceIndicator = storyChoiceIndicator;
  c.mediaType = mediaType;
  c.chapterIsFinished = false;
  savedData.savedChapters.push_back(c);
  Save();
}

bool SaveGameManager::_CheckIfChapterIsFinished(int storyID, int chapterID) const {
  // Looks past the first match, so a finished entry still counts when a loaded record holds an
  // unfinished one for the same chapter before it.
  for (const auto& c : savedData.savedChapters)
    if (c.storyRef == storyID && c.chapterID == chapterID && c.chapterIsFinished) return true;
  return false;
}

void SaveGameManager::_SetChapterAsFinished(int storyID, int chapterID) {
  // A chapter without an entry is not marked and gets none; the record is saved all the same.
  if (auto* c = Matching(storyID, chapterID)) c->chapterIsFinished = true;
  Save();
}

void SaveGameManager::_ResetByChapter(int storyID, int chapterID) {
  EraseMatching(storyID, chapterID);
  Save();
}

void SaveGameManager::_ResetAll() {
  savedData.openCount = 0;
  savedData.storyID = 0;
  savedData.savedChapters.clear();
  // The options go back to their defaults before DifficultySystem reloads, or it would pick up the
  // old difficulty. The class data, with its token, and the save version are left alone.
  savedData.savedOptionData = SavedOptionData{};
  DifficultySystem::ReloadFromSave();
  EventController::ResetAllChapters();
  GUIManager::ResetTutorials();
  // Comes last, so that whatever the resets above change in savedData goes out in the same write.
  Save();
}

}  // namespace qor
