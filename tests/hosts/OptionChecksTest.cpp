// qor-sim's number options: a value that is no finite number in the option's range is refused
// before anything runs, with a failing exit code and one plain sentence naming the option and
// the range; the range's own ends are accepted. A --wav file that cannot be written ends the
// run with exit code 1 and the reason, and no folder is made for it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::SimBinary;

// Collects the error output together with the normal output, so one string shows both the refusal
// and whether a chapter started.
int RunSimWithErrors(const std::string& args, std::string& out) {
  return qor::test::RunSim(args, out, qor::test::SimOutput::Both);
}

class OptionChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  }
  void TearDown() override { fs::remove_all(data); }
  fs::path data = qor::test::MakeTempFolder("option-checks");
};

// One row of the table of refused values: the option, the rule its message must state, and values
// that break that rule.
struct Refused {
  std::string option;
  std::string message;  // what follows "<option>: "
  // Only the values particular to this option; the test adds the ones refused for every row.
  std::vector<std::string> values;
};

TEST_F(OptionChecks, ValuesOutsideTheRangeOrNotFiniteAreRefusedWithTheRange) {
  // These are tried with each option. 1e400 and -1e400 are written as ordinary numbers but are too
  // large for a double, and the quotes keep the empty value as an argument of its own.
  const std::vector<std::string> notFinite = {"nan", "NaN", "inf", "-inf", "1e400", "-1e400", "abc", "''"};
  // Values sit close to the limits where possible, such as 40.001 for a maximum of 40. For
  // --seconds, 1e-400 is above 0 as written but too small for a double, so it must be refused like
  // 0. The upper limit of 604800 seconds is seven days.
  const std::vector<Refused> table = {
      {"--speed", "must be a number from 0 to 40", {"-1", "40.001", "1e39", "-0.5"}},
      {"--walk", "must be a number from 0 to 40", {"-1", "41", "1e308"}},
      {"--seconds", "must be more than 0 and at most 604800", {"0", "-1", "1e10", "604800.5", "1e-400"}},
      {"--react-share", "must be a number from 0 to 1", {"-1", "1.5", "-0.01"}},
      {"--react-after", "must be 0 or more", {"-1", "-1e-9"}},
      {"--story", "must be a whole number, 1 or more", {"0", "-1", "1.5", "1e3"}},
      {"--chapter", "must be a whole number, 1 or more", {"0", "-3", "2.0"}},
      {"--seed", "must be a whole number, 0 or more", {"-1", "1.5"}},
  };
  for (const auto& row : table) {
    std::vector<std::string> values = row.values;
    values.insert(values.end(), notFinite.begin(), notFinite.end());
    for (const auto& value : values) {
      std::string out;
      // In the --story and --chapter rows the option appears twice, first with the bad value and
      // then with 1. The valid one that follows must not hide the refusal.
      const std::string args = row.option + " " + value + " --story 1 --chapter 1 --data " + data.string();
      EXPECT_GT(RunSimWithErrors(args, out), 0) << args << "\n" << out;
      EXPECT_TRUE(Has(out, row.option + ": " + row.message)) << args << "\n" << out;
      EXPECT_FALSE(Has(out, "Start chapter")) << "nothing runs with a refused value: " << args;
      EXPECT_LT(out.size(), 400u) << "one short message: " << out;
    }
  }
}

TEST_F(OptionChecks, WholeNumbersBeyondTheirTypeAreRefused) {
  // 2147483648 is 2^31, one more than a 32-bit signed integer holds, and 18446744073709551616 is
  // 2^64, one more than a 64-bit unsigned one holds. They are whole numbers, so the message must
  // name the maximum instead of the general rule.
  for (const auto& [args, message] : std::vector<std::pair<std::string, std::string>>{
           {"--story 2147483648", "--story: must be at most 2147483647"},
           {"--chapter 99999999999", "--chapter: must be at most 2147483647"},
           {"--seed 18446744073709551616", "--seed: must be at most 18446744073709551615"}}) {
    std::string out;
    EXPECT_GT(RunSimWithErrors(args + " --data " + data.string(), out), 0) << args;
    EXPECT_TRUE(Has(out, message)) << args << "\n" << out;
  }
}

TEST_F(OptionChecks, AServerAddressMustBeHttpOrHttpsWithAHost) {
  // In order: no scheme, no host, a port without a host, another scheme, a single slash, and a
  // space where the host should be.
  for (const std::string bad : {"foo", "http://", "https://:8080", "ftp://host", "http:/host", "'http:// x'"}) {
    std::string out;
    const std::string args = "--server " + bad + " --story 1 --chapter 1 --data " + data.string();
    EXPECT_GT(RunSimWithErrors(args, out), 0) << args;
    EXPECT_TRUE(Has(out, "--server: must be an http:// or https:// address with a host")) << args << "\n" << out;
    EXPECT_FALSE(Has(out, "Start chapter")) << args;
  }
  for (const std::string good : {"http://127.0.0.1:8080", "https://konkurrence.qorvana.dk", "http://localhost/"}) {
    std::string out;
    // Listing the catalogue plays no chapter, so the addresses are checked for their form and the
    // run must succeed whether or not a server answers there.
    EXPECT_EQ(RunSimWithErrors("--list-content --server " + good + " --data " + data.string(), out), 0) << good << out;
  }
}

TEST_F(OptionChecks, TheEndsOfEachRangeAreAccepted) {
  // The catalogue listing reads every option and runs no simulation: a quick check that a
  // value passes.
  for (const std::string args :
       {"--speed 0 --walk 40", "--speed 40 --walk 0", "--seconds 604800", "--seconds 1e-3", "--react-share 0",
        "--react-share 1", "--react-after 0", "--react-after 1e300", "--story 2147483647 --chapter 1",
        "--seed 0", "--seed 18446744073709551615"}) {
    // Pairs such as --speed 0 --walk 40 ask for two different paces, which a chapter run refuses.
    // The listing must take them, so one run can test an end of two ranges.
    std::string out;
    EXPECT_EQ(RunSimWithErrors("--list-content " + args + " --data " + data.string(), out), 0) << args << "\n" << out;
    EXPECT_FALSE(Has(out, "must be")) << args;
  }
}

TEST_F(OptionChecks, AWavFileThatCannotBeWrittenIsReportedBeforeThePupilStarts) {
  const fs::path file = data / "a-file";
  std::ofstream(file) << "x";
  fs::create_directories(data / "a-folder");
  // The path given to --wav and the reason that must follow it in the message.
  struct Case {
    fs::path wav;
    std::string reason;
  };
  // Two levels are missing, and the message must name the whole parent folder, not just the first
  // level that isn't there.
  const fs::path missing = data / "missing" / "deeper";
  std::vector<Case> cases = {
      {missing / "out.wav", "the folder " + missing.string() + " does not exist"},
      {file / "out.wav", file.string() + " is not a folder"},
      {data / "a-folder", "it is a folder"},
  };
  if (::geteuid() != 0) {  // the owner's write bit does not hold root back
    fs::create_directories(data / "read-only");
    // Read and execute without write: the folder can be opened and entered, but no file can be
    // created in it.
    fs::permissions(data / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({data / "read-only" / "out.wav", "Permission denied"});
  }
  for (const auto& c : cases) {
    std::string out;
    const std::string args = "--story 1 --chapter 1 --seconds 5 --wav " + c.wav.string() + " --data " + data.string();
    EXPECT_EQ(RunSimWithErrors(args, out), 1) << args << "\n" << out;
    EXPECT_TRUE(Has(out, "qor-sim: cannot write " + c.wav.string() + ": " + c.reason)) << out;
    EXPECT_FALSE(Has(out, "Start chapter")) << "the pupil does not start: " << out;
  }
  EXPECT_FALSE(fs::exists(data / "missing")) << "no folder is made for a --wav file";
  std::error_code ec;
  // The folder isn't made when the test runs as root, so this call may fail; the error_code
  // overload keeps that from throwing.
  fs::permissions(data / "read-only", fs::perms::owner_all, fs::perm_options::replace, ec);  // for the clean-up

  // A folder that exists takes the file, and the check leaves nothing beside it.
  const fs::path wav = data / "out.wav";
  std::string out;
  ASSERT_EQ(RunSimWithErrors("--quiet --story 1 --chapter 1 --seconds 2 --wav " + wav.string() + " --data " +
                                 data.string(),
                             out),
            0)
      << out;
  // 44,000 bytes is a thousand times the usual 44-byte WAV header, so a file with a header and
  // hardly any sound does not pass.
  EXPECT_GT(fs::file_size(wav), 44u * 1000);
  EXPECT_FALSE(fs::exists(wav.string() + ".tmp"));
}

TEST_F(OptionChecks, ARenderLongerThanAWavFileHoldsIsRefused) {
  std::string out;
  const fs::path wav = data / "long.wav";
  // 30000 is well inside the general --seconds range of 604800, so the refusal can only come from
  // the lower limit that --wav brings. WAV keeps its sizes in 32-bit fields, which bounds the
  // length of a render.
  EXPECT_EQ(RunSimWithErrors("--story 1 --chapter 1 --seconds 30000 --wav " + wav.string() + " --data " + data.string(),
                             out),
            1);
  EXPECT_TRUE(Has(out, "qor-sim: --seconds: must be at most 22339 with --wav")) << out;
  EXPECT_FALSE(Has(out, "Start chapter")) << out;
  EXPECT_FALSE(fs::exists(wav));
}

}  // namespace
