// Atomic writes: what reaches the disk, and in which order. fsync is taken over for this test
// binary so that the test sees which files and folders were flushed; outside a recording it
// only passes the call on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/Files.h"
#include "support/TestWorld.h"

namespace {
bool g_recording = false;
std::vector<std::filesystem::path> g_synced;
int g_folderSyncErrno = 0;  // answered for folders while recording; 0: really flush

std::filesystem::path PathOf(int fd) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::filesystem::path() : p;
}
}  // namespace

extern "C" int fsync(int fd) {
  if (g_recording) {
    g_synced.push_back(PathOf(fd));
    struct stat st {};
    if (g_folderSyncErrno != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = g_folderSyncErrno;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace qor::platform {
namespace {

class FilesWriteTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_recording = false;
    g_folderSyncErrno = 0;
    std::filesystem::remove_all(dir);
  }
  bool Write(const std::string& bytes, std::string* error = nullptr) {
    g_synced.clear();
    g_recording = true;
    const bool ok = Files::WriteAtomic(path, bytes, error);
    g_recording = false;
    return ok;
  }
  std::filesystem::path dir = std::filesystem::canonical(test::MakeTempFolder("files"));
  std::filesystem::path path = dir / "save.json";
};

TEST_F(FilesWriteTest, TheFileIsFlushedBeforeTheRenameAndItsFolderAfterIt) {
  ASSERT_TRUE(Files::WriteAtomic(path, "old"));
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(Files::Read(path), "new");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  // The temporary file under its own name, then the folder that now holds the new name.
  EXPECT_EQ(g_synced, (std::vector<std::filesystem::path>{path.string() + ".tmp", dir}));
}

TEST_F(FilesWriteTest, AFolderThatCannotBeFlushedIsReportedUnlessTheFileSystemCannotDoIt) {
  struct Case {
    int folderErrno;
    bool ok;
  };
  for (const Case c : {Case{EIO, false}, Case{EINVAL, true}, Case{0, true}}) {
    g_folderSyncErrno = c.folderErrno;
    std::string error;
    EXPECT_EQ(Write("v" + std::to_string(c.folderErrno), &error), c.ok) << c.folderErrno;
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("cannot flush folder " + dir.string()), std::string::npos) << error;
    }
    // The replacement itself has happened either way.
    EXPECT_EQ(Files::Read(path), "v" + std::to_string(c.folderErrno));
  }
}

}  // namespace
}  // namespace qor::platform
