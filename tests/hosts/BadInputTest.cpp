// qor-sim given files it cannot use: a recording whose time stamps or step counts do not fit,
// a device where a file is expected, a content folder that is not there. Each ends with
// exit code 1 and a message that says what is wrong, before anything is simulated.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

// Runs qor-sim as a separate process, one unusable input at a time, and compares its exit code and
// its whole error text with what is expected. The fixture supplies a temporary folder that holds
// both the bad files and the simulator's data; this helper picks the error stream and hands back
// the exit code.
int RunSimErrors(const std::string& args, std::string& errors) {
  return qor::test::RunSim(args, errors, qor::test::SimOutput::Errors);
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs and removes the
    // folder, which was made when the fixture was constructed.
    if (!fs::exists(qor::test::SimBinary())) GTEST_SKIP() << "qor-sim is not built at " << qor::test::SimBinary();
  }
  void TearDown() override { fs::remove_all(data); }
  fs::path data = qor::test::MakeTempFolder("bad-input");
};

}  // namespace

TEST_F(BadInputTest, ARecordingThatCannotBePlayedIsRefusedWithTheLineAndTheReason) {
  // The rows sit on different sides of the number limits. In the first, both stamps fit int64 but
  // their distance, 18446744073709551614, does not; in the second the stamp itself is too large.
  // 99999999999 exceeds a 32-bit int, while -2147483648 fits one and is refused for its sign.
  const struct {
    const char* what;
    std::string rows;
    std::string error;  // after "qor-sim: <file> "
  } cases[] = {
      {"stamps at the ends of int64",
       "-9223372036854775807,0.1,9.8,0.2,0,0,0\n9223372036854775807,0.1,9.8,0.2,0,0,0\n",
       "line 2: time stamp 9223372036854775807 ns lies too far after the first one (-9223372036854775807 ns)"},
      {"a stamp beyond int64", "1000,0.1,9.8,0.2,0,0,0\n99999999999999999999,0.1,9.8,0.2,0,0,0\n",
       "line 2: bad time or acceleration"},
      {"a ground-truth count beyond int", "1000,0.1,9.8,0.2,0,0,0\n2000,0.1,9.8,0.2,0,99999999999,0\n",
       "line 2: bad step count"},
      {"a negative hardware count", "1000,0.1,9.8,0.2,0,0,0\n2000,0.1,9.8,0.2,0,0,-2147483648\n",
       "line 2: bad step count"},
  };
  for (const auto& c : cases) {
    const fs::path walk = data / "walk.csv";
    // The temporary stream closes at the end of this statement, so the rows are on disk before
    // qor-sim opens the file; each case overwrites the last.
    std::ofstream(walk) << c.rows;
    std::string errors;
    EXPECT_EQ(RunSimErrors("--quiet --data " + data.string() + " --replay " + walk.string(), errors), 1) << c.what;
    // Equality, not a search: any further line on the error stream fails the case.
    EXPECT_EQ(errors, "qor-sim: " + walk.string() + " " + c.error + "\n") << c.what;
  }
}

TEST_F(BadInputTest, ADeviceGivenAsAFileIsRefusedAsNoRegularFile) {
  std::string errors;
  // The device exists and can be read without end, so the refusal has to come from the kind of
  // file.
  EXPECT_EQ(RunSimErrors("--quiet --data " + data.string() + " --replay /dev/zero", errors), 1);
  EXPECT_EQ(errors, "qor-sim: /dev/zero is not a regular file\n");
  errors.clear();
  EXPECT_EQ(RunSimErrors("--quiet --data " + data.string() + " --pupil /dev/zero --seconds 1", errors), 1);
  EXPECT_EQ(errors, "qor-sim: pupil script: /dev/zero is not a regular file\n");
}

TEST_F(BadInputTest, AMissingContentFolderIsNamed) {
  // Only the path is formed; the folder is never created.
  const fs::path missing = data / "no-content";
  std::string errors;
  EXPECT_EQ(RunSimErrors("--quiet --data " + data.string() + " --content " + missing.string() +
                             " --story 1 --chapter 1 --seconds 5",
                         errors),
            1);
  EXPECT_EQ(errors, "qor-sim: the content folder " + missing.string() + " does not exist (choose one with --content)\n");
}
