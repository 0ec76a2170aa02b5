/*
 * Checks that the difficulty level stays within 0 to 2 and is kept in the save. Each start builds
 * a world on the same temporary folder and loads the game from it, so a second start stands for a
 * restart of the app. A change goes to the running level and the save together, while an edit of
 * the save alone reaches the running level only through ReloadFromSave.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/core/World.h"
#include "platform/storage/DataFolderStorage.h"
#include "support/TestWorld.h"
#include "system/DifficultySystem/DifficultyReferences.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using platform::DataFolderStorage;
using platform::World;
namespace fs = std::filesystem;

namespace {

class DifficultySystemTest : public ::testing::Test {
 protected:
  fs::path data;
  void SetUp() override { data = test::MakeTempFolder("difficulty"); }
  void TearDown() override {
    // The error code keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  std::unique_ptr<World> Start() {
    auto w = std::make_unique<World>();
    // The storage must be in place before LoadGame, which reads from it.
    EXPECT_TRUE(DataFolderStorage::Install(*w, data));
    SaveGameManager::LoadGame();
    return w;
  }
};

}  // namespace

TEST_F(DifficultySystemTest, ChangesAreClampedAndSurviveARestart) {
  struct Case {
    int asked, stored;
  };
  for (const Case c : {Case{5, 2}, Case{-1, 0}, Case{1, 1}, Case{2, 2}, Case{0, 0}}) {
    {
      // This world is gone at the end of the block, so the level read afterwards can only come
      // from the folder.
      auto w = Start();
      DifficultySystem::ChangeDifficulty(c.asked);
      EXPECT_EQ(DifficultySystem::GetDifficulty(), c.stored) << c.asked;
      EXPECT_EQ(SaveGameManager::GetSavedDifficulty(), c.stored) << c.asked;
    }
    auto w = Start();
    EXPECT_EQ(DifficultySystem::GetDifficulty(), c.stored) << "after restart, asked " << c.asked;
  }
}

TEST_F(DifficultySystemTest, InstantiateMakesOneSystemWithTheSavedLevel) {
  auto w = Start();
  SaveGameManager::Instance().savedData.savedOptionData.difficulty = 0;
  SaveGameManager::Instance().Save();
  // The load already made it (to take the saved level); a second creation does nothing.
  DifficultySystem::Instantiate();
  DifficultySystem::Instantiate();
  int count = 0;
  w->scene().ForEachObject([&](platform::GameObject& o) { count += o.name() == "DifficultySystem"; });
  EXPECT_EQ(count, 1);
  // The save already holds 0, but the running level is still the 1 of a fresh start.
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 1) << "the level changes only through a reload";
  DifficultySystem::ReloadFromSave();
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 0);
}

TEST_F(DifficultySystemTest, ALevelOutsideTheTablesInTheSaveIsClamped) {
  auto w = Start();
  SaveGameManager::Instance().savedData.savedOptionData.difficulty = 7;
  DifficultySystem::ReloadFromSave();
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 2);
  // The clamped level also serves as an index into this table, which 7 would overrun.
  EXPECT_FLOAT_EQ(DifficultyReferences::SpeedUp[DifficultySystem::GetDifficulty()], 0.25f);
  SaveGameManager::Instance().savedData.savedOptionData.difficulty = -4;
  DifficultySystem::ReloadFromSave();
  EXPECT_EQ(DifficultySystem::GetDifficulty(), 0);
}
