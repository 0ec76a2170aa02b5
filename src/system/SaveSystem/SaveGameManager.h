#pragma once
// Keeps the pupil's saved record: app starts, chapter progress and finished marks, the
// difficulty and the class membership. The record is one XML text under the stored
// setting "Save", rewritten and flushed after every change that matters; the participant
// token is kept in the credential store instead.
//
// The static operations act on the single manager in the scene, found on first use (and
// created when the scene holds none).
#include <string>

#include "platform/scene/Component.h"
#include "platform/services/Settings.h"
#include "system/SaveSystem/SavedData.h"

namespace qor {

class SaveGameManager : public platform::Component {
 public:
  static constexpr const char* SaveKey = "Save";
  // Where a stored record that could not be read is kept.
  static constexpr const char* BackupKey = "SaveBackup";
  static constexpr const char* TokenCredentialName = "participantToken";
  // The token cut out of a record that could not be read, kept beside its backup.
  static constexpr const char* BackupTokenCredentialName = "participantToken.backup";

  // Class membership reads and changes savedClassData here, then calls SaveClassData().
  SavedData savedData;

  static SaveGameManager& Instance();

  static void LoadGame();
  static int GetSavedFocusedStory();
  static int GetSavedDifficulty();
  static void SetSavedDifficulty(int difficulty);
  static int GetSavedFocusedChapter(int storyID);
  static int GetSavedFocusedChapterPart(int storyID, int chapterID);
  static float GetSavedFocusedChapterTimeStamp(int storyID, int chapterID);
  static StoryChoiceIndicator GetSavedFocusedChapterPartStoryIndicator(int storyID, int chapterID);
  static bool GetSavedFocusedChapterPartChallengeOutcome(int storyID, int chapterID);
  static MediaType GetSavedFocusedChapterMediatype(int storyID, int chapterID);
  static void SetSavedFocusedChapterTimeStamp(int storyID, int chapterID, float timeStampToSave);
  static void UpdateSavedDatForProgression(int storyID, int chapterID, int partID, float timeStamp,
                                           bool challengeOutcome, StoryChoiceIndicator storyChoiceIndicator,
                                           MediaType mediaType);
  static bool CheckIfChapterIsFinished(int storyID, int chapterID);
  static void SetChapterAsFinished(int storyID, int chapterID);
  static void ResetByChapter(int storyID, int chapterID);
  static void ResetAll();
  static int GetOpenCount();
  static void SaveClassData();

  void _LoadGame();
  int _GetSavedFocusedStory() const { return savedData.storyID; }
  int _GetSavedDifficulty() const { return savedData.savedOptionData.difficulty; }
  void _SetSavedDifficulty(int difficulty);
  int _GetSavedFocusedChapter(int storyID) const;
  int _GetSavedFocusedChapterPart(int storyID, int chapterID) const;
  float _GetSavedFocusedChapterTimeStamp(int storyID, int chapterID) const;
  StoryChoiceIndicator _GetSavedFocusedChapterPartStoryIndicator(int storyID, int chapterID) const;
  bool _GetSavedFocusedChapterPartChallengeOutcome(int storyID, int chapterID) const;
  MediaType _GetSavedFocusedChapterMediatype(int storyID, int chapterID) const;
  void _SetSavedFocusedChapterTimeStamp(int storyID, int chapterID, float timeStampToSave);
  void _UpdateSavedDatForProgression(int storyID, int chapterID, int partID, float timeStamp, bool challengeOutcome,
                                     StoryChoiceIndicator storyChoiceIndicator, MediaType mediaType);
  bool _CheckIfChapterIsFinished(int storyID, int chapterID) const;
  void _SetChapterAsFinished(int storyID, int chapterID);
  void _ResetByChapter(int storyID, int chapterID);
  void _ResetAll();
  int _GetOpenCount() const { return savedData.openCount; }
  void _SaveClassData() { Save(); }

  // Serialises the record, stores it under "Save" and flushes; false when it could not be
  // stored (logged).
  bool Save();

 protected:
  void Awake() override;

 private:
  const SavedChapterData* Matching(int storyID, int chapterID) const;
  SavedChapterData* Matching(int storyID, int chapterID);
  // Removes the first chapter entry of the story and chapter, if any.
  void EraseMatching(int storyID, int chapterID);
  void Migrate();
  void LoadToken(bool hadReadableToken);
  // "SaveBackup", or "SaveBackup;2", ";3" ... when earlier backups are kept.
  static std::string FreeBackupKey(const platform::Settings& settings);
  bool legacyTokenInRecord_ = false;  // the stored record still holds the token in the clear
  bool StoreToken();

  // What the credential store holds, once known; a save touches the store only when the
  // token differs from it.
  std::string storedToken_;
  bool storedTokenKnown_ = false;
  bool warnedNoCredentialStore_ = false;
  bool warnedNoSettings_ = false;
};

}  // namespace qor
