// Atomic writes: what reaches the disk, and in which order. fsync is taken over for this test
// binary so that the test sees which files and folders were flushed; outside a recording it
// only passes the call on. Whole-file reads: regular files only, up to a limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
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
  const auto Text = [](int n) { return std::string("v").append(std::to_string(n)); };
  for (const Case c : {Case{EIO, false}, Case{EINVAL, true}, Case{0, true}}) {
    g_folderSyncErrno = c.folderErrno;
    std::string error;
    EXPECT_EQ(Write(Text(c.folderErrno), &error), c.ok) << c.folderErrno;
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("cannot flush folder " + dir.string()), std::string::npos) << error;
    }
    // The replacement itself has happened either way.
    EXPECT_EQ(Files::Read(path), Text(c.folderErrno));
  }
}

}  // namespace
}  // namespace qor::platform

// ---- whole-file reads -----------------------------------------------------------------------

namespace qor::platform {
namespace {

class FilesReadTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path Make(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    EXPECT_TRUE(Files::WriteAtomic(p, bytes));
    return p;
  }
  std::filesystem::path dir = std::filesystem::canonical(test::MakeTempFolder("files-read"));
};

TEST_F(FilesReadTest, ReadsOnlyRegularFilesAndSaysWhatElseItWasGiven) {
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(Make("target", "through a link"), dir / "link");
  struct Case {
    std::filesystem::path path;
    std::optional<std::string> bytes;
    std::string error;
  };
  const Case cases[] = {
      {Make("plain", std::string("a\0b", 3)), std::string("a\0b", 3), ""},
      {Make("empty", ""), std::string(), ""},
      {dir / "link", std::string("through a link"), ""},
      {dir / "missing", std::nullopt, "cannot open " + (dir / "missing").string() + ": No such file or directory"},
      {dir / "folder", std::nullopt, (dir / "folder").string() + " is not a regular file"},
      // A device and a pipe would read without end or wait for a writer.
      {"/dev/zero", std::nullopt, "/dev/zero is not a regular file"},
      {fifo, std::nullopt, fifo.string() + " is not a regular file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Files::Read(c.path, &error), c.bytes) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST_F(FilesReadTest, AFileLargerThanTheLimitIsRefused) {
  const auto ten = Make("ten", "0123456789");
  struct Case {
    std::size_t limit;
    bool read;
    const char* error;
  };
  for (const Case c : {Case{10, true, ""}, Case{9, false, " is larger than 9 bytes"},
                       Case{0, false, " is larger than 0 bytes"}, Case{std::size_t{1} << 20, true, ""}}) {
    std::string error;
    const auto bytes = Files::Read(ten, &error, c.limit);
    EXPECT_EQ(bytes.has_value(), c.read) << c.limit;
    EXPECT_EQ(error, c.read ? "" : ten.string() + c.error) << c.limit;
  }
  // The default limit, on a sparse file one byte over it (nothing is written to the disk).
  const auto big = dir / "big";
  std::filesystem::resize_file(Make("big", ""), Files::kReadLimit + 1);
  std::string error;
  EXPECT_FALSE(Files::Read(big, &error));
  EXPECT_EQ(error, big.string() + " is larger than 64 MB");
  std::filesystem::resize_file(big, Files::kReadLimit);
  const auto atLimit = Files::Read(big, &error);
  ASSERT_TRUE(atLimit) << error;
  EXPECT_EQ(atLimit->size(), Files::kReadLimit);
}

}  // namespace
}  // namespace qor::platform
