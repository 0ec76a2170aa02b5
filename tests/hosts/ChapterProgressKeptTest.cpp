// `qor-sim --story s --chapter c` on a data folder whose stored settings are damaged or
// cannot grow: a resume is promised only for progress that really is on disk.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/DamagedDatabase.h"
#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::SimBinary;

// Runs qor-sim with no file it writes allowed past `maxFileBytes` (a full disk for the
// settings' log); returns its exit code and appends what it printed to `out`.
int RunSimWithFileLimit(const std::string& args, rlim_t maxFileBytes, std::string& out) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const rlimit limit{maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const std::string command = SimBinary().string() + " " + args + " 2>/dev/null";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ChapterProgressKept : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  }
  void TearDown() override { fs::remove_all(data); }
  std::string Run(const std::string& args, int expectedExit = 0) {
    std::string out;
    EXPECT_EQ(qor::test::RunSim(args + " --story 1 --chapter 1 --data " + data.string(), out), expectedExit) << args;
    return out;
  }
  fs::path Database() const { return data / "settings.sqlite3"; }
  fs::path data = qor::test::MakeTempFolder("progress-kept");
};

}  // namespace

TEST_F(ChapterProgressKept, ADatabaseThatCannotTakeWritesIsReplacedAndTheNextStartResumesWhereThePupilLeft) {
  ASSERT_TRUE(Has(Run("--quiet --seconds 50"), "The pupil left the chapter at P1 after 50.0 s; the next start resumes there."));
  std::string why;
  ASSERT_TRUE(qor::test::DamageIndexEntry(Database(), "Save", &why)) << why;

  const std::string second = Run("--seconds 50");
  EXPECT_TRUE(Has(second, "Start chapter from: P1 at 0")) << second;
  EXPECT_TRUE(Has(second, "Storage: the settings database cannot be read (")) << second;
  EXPECT_FALSE(Has(second, "E [Save]")) << "no save failed:\n" << second;
  EXPECT_TRUE(Has(second, "The pupil left the chapter at P2 after 50.0 s; the next start resumes there.")) << second;
  EXPECT_TRUE(fs::exists(Database().string() + ".damaged"));

  const std::string third = Run("--quiet --seconds 5");
  EXPECT_TRUE(Has(third, "The pupil left the chapter at P2")) << "it resumed where the second run left:\n" << third;
}

TEST_F(ChapterProgressKept, ProgressThatCannotBeStoredIsNotPromisedAResume) {
  ASSERT_TRUE(Has(Run("--quiet --seconds 20"), "the next start resumes there"));
  {
    // A log that already holds more than the room left: the next write of the settings goes
    // past the limit, as on a full disk.
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(Database().c_str(), &c), SQLITE_OK);
    sqlite3_db_config(c, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string padding(40000, 'x');
    ASSERT_EQ(sqlite3_exec(c, ("INSERT INTO settings(key, kind, value) VALUES('padding', 2, '" + padding + "')").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(c);
    ASSERT_GT(fs::file_size(Database().string() + "-wal"), 32768u);
  }
  std::string out;
  EXPECT_EQ(RunSimWithFileLimit("--story 1 --chapter 1 --seconds 50 --data " + data.string(), 32768, out), 1) << out;
  EXPECT_TRUE(Has(out, "E [Save] The saved record could not be written to the stored settings (")) << out;
  EXPECT_FALSE(Has(out, "resumes there")) << out;
  EXPECT_TRUE(Has(out, "The pupil left the chapter at P1 after 50.0 s.\n")) << out;
  EXPECT_TRUE(Has(out, "The progress could not be kept: the stored settings cannot be written.")) << out;

  // Nothing of that run was kept, and the database itself took no harm.
  const std::string next = Run("--seconds 5");
  EXPECT_TRUE(Has(next, "Start chapter from: P0 at 0")) << next;
  EXPECT_FALSE(Has(next, "Storage:")) << next;
}
