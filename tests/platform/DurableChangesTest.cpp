// The count of durable changes, by which a host that keeps its files in memory (a browser
// page) knows the data folder needs copying out: every change that reached the files moves
// it, and what changed nothing or failed leaves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/services/Files.h"
#include "platform/storage/SqliteSettings.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;
using qor::platform::Files;
using qor::platform::SqliteSettings;

namespace {

struct TempFolder {
  fs::path path = fs::canonical(qor::test::MakeTempFolder("durable"));
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Whether running `change` moved the count.
bool Moves(const std::function<void()>& change) {
  const auto before = Files::DurableChanges();
  change();
  return Files::DurableChanges() != before;
}

}  // namespace

TEST(DurableChanges, FileWritesAndDeletionsMoveTheCountButFailuresAndNoOpsDoNot) {
  TempFolder dir;
  const fs::path file = dir.path / "save.json";
  const fs::path underAFile = file / "inner.json";  // a folder that cannot be made
  struct Case {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  const Case cases[] = {
      {"a file written", [&] { ASSERT_TRUE(Files::WriteAtomic(file, "a")); }, true},
      {"the file replaced", [&] { ASSERT_TRUE(Files::WriteAtomic(file, "b")); }, true},
      {"a write that fails", [&] { ASSERT_FALSE(Files::WriteAtomic(underAFile, "c")); }, false},
      {"the file read", [&] { ASSERT_EQ(Files::Read(file), "b"); }, false},
      {"the file deleted", [&] { ASSERT_TRUE(Files::Delete(file)); }, true},
      {"a missing file deleted", [&] { ASSERT_TRUE(Files::Delete(file)); }, false},
      {"a folder flushed", [&] { ASSERT_TRUE(Files::SyncFolder(dir.path)); }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Moves(c.change), c.moves) << c.what;
}

TEST(DurableChanges, ASettingsSaveMovesTheCountOnlyWhenItCommitsSomething) {
  TempFolder dir;
  auto s = SqliteSettings::Open((dir.path / "s.sqlite3").string());
  ASSERT_NE(s, nullptr);
  s->SetInt("chapter", 3);
  EXPECT_FALSE(Moves([&] { s->SetInt("chapter", 4); })) << "a change kept in memory is not durable yet";
  EXPECT_TRUE(Moves([&] { ASSERT_TRUE(s->Save()); }));
  EXPECT_FALSE(Moves([&] { ASSERT_TRUE(s->Save()); })) << "nothing left to save";
  s->DeleteAll();
  EXPECT_TRUE(Moves([&] { ASSERT_TRUE(s->Save()); }));
}
