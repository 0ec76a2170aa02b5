// The boost quiz in qor-sim: `--list-quiz` shows what the catalogue draws after a chapter with
// its counts, and a pupil in a class answers the quiz at the chapter end as `--quiz-correct`
// says; a pupil without a class gets none.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/core/World.h"
#include "platform/services/Settings.h"
#include "platform/storage/DataFolderStorage.h"
#include "support/SimProcess.h"
#include "support/TestWorld.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::RunSim;
using qor::test::SimBinary;

// A data folder whose saved record says the pupil is in a class.
fs::path JoinedDataFolder() {
  // The folder is filled through the app's own save path, so the simulator started on it later
  // reads an ordinary record. The world lives only inside this function. What the simulator gets
  // is the folder on disk, which the caller removes.
  const fs::path data = qor::test::MakeTempFolder("quiz-sim");
  qor::platform::World w;
  EXPECT_TRUE(qor::platform::DataFolderStorage::Install(w, data));
  // Loading comes before the edit, so the class fields are set on the loaded record and not
  // replaced by a later load.
  qor::SaveGameManager::LoadGame();
  // This must be a reference: SaveClassData takes no argument, so the fields have to change in the
  // manager's own record.
  auto& d = qor::SaveGameManager::Instance().savedData.savedClassData;
  d.joined = true;
  d.code = "mp4r";
  d.username = "Ida";
  d.className = "6.b";
  d.participantToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  qor::SaveGameManager::SaveClassData();
  EXPECT_TRUE(w.Service<qor::platform::Settings>().Save());
  return data;
}

// Counts matches that don't overlap; the default-built iterator marks the end, so text without a
// match gives 0.
int Count(const std::string& text, const std::regex& re) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

}  // namespace

TEST(QuizSim, ListQuizShowsTheDrawAfterAChapterWithTheCatalogueCounts) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const fs::path data = qor::test::MakeTempFolder("quiz-list");
  // The numbers in parentheses add up to the allowed total, as in 9 + 8 + 5 = 22. The last row
  // asks for chapter 9 of a story with two and expects the same line as chapter 2.
  const struct {
    const char* args;
    const char* counts;
  } rows[] = {
      {"1 1", "[QOR] Quiz: qor-1807 ch. 1/3 -- built-in set, 22 (9/8/5) allowed of 47."},
      {"1 3", "[QOR] Quiz: qor-1807 ch. 3/3 -- built-in set, 27 (8/11/8) allowed of 47."},
      {"2 2", "[QOR] Quiz: qor-1943 ch. 2/2 -- built-in set, 29 (13/10/6) allowed of 39."},
      {"2 9", "[QOR] Quiz: qor-1943 ch. 2/2 -- built-in set, 29 (13/10/6) allowed of 39."},
  };
  for (const auto& r : rows) {
    std::string out;
    EXPECT_EQ(RunSim("--data " + data.string() + " --list-quiz " + r.args, out), 0) << r.args;
    EXPECT_TRUE(Has(out, r.counts)) << out;
    EXPECT_TRUE(Has(out, "[QOR] Quiz: drew 10 of ")) << out;
    // Ten numbered lines of three possible kinds; with 4 story and 2 timeline questions counted
    // below, 4 are left for context.
    EXPECT_EQ(Count(out, std::regex(R"(\n *\d+\. \[(story|context|timeline), ch\. [0-9,]+\] )")), 10) << out;
    EXPECT_EQ(Count(out, std::regex(R"(\(right\)\n)")), 10) << out;
    EXPECT_EQ(Count(out, std::regex(R"(\[story, )")), 4) << out;
    EXPECT_EQ(Count(out, std::regex(R"(\[timeline, )")), 2) << out;
  }
  // Too few numbers, story 0, a word for a number, and right answers outside 0 to 10 must each end
  // with a non-zero exit code.
  std::string errors;
  for (const char* bad :
       {"--list-quiz 1", "--list-quiz 0 1", "--list-quiz 1 x", "--quiz-correct 11", "--quiz-correct -1"})
    EXPECT_NE(RunSim("--data " + data.string() + " " + bad, errors, qor::test::SimOutput::Errors), 0) << bad;
  fs::remove_all(data);
}

TEST(QuizSim, APupilInAClassAnswersTheQuizAtTheChapterEnd) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const fs::path data = JoinedDataFolder();
  std::string out;
  ASSERT_EQ(RunSim("--quiet --story 2 --chapter 1 --react obey --quiz-correct 3 --data " + data.string(), out), 0)
      << out;
  EXPECT_TRUE(Has(out, "Quiz after chapter 1 (the pupil answers 3 right):")) << out;
  EXPECT_EQ(Count(out, std::regex(R"(\n  \d+/10 (story|context|timeline) \(ch\. [0-9,]+\): )")), 10) << out;
  // The line break right after "right" keeps the wrong answers' lines out of this count, so 3 and
  // 7 together make up the ten questions.
  EXPECT_EQ(Count(out, std::regex(R"(  -- right\n)")), 3) << out;
  EXPECT_EQ(Count(out, std::regex(R"(  -- wrong, right: [A-D]\) )")), 7) << out;
  EXPECT_EQ(Count(out, std::regex(R"(Det rigtige svar: )")), 7) << out;
  // Three right answers of ten give 1 + 3/10 = 1.30.
  EXPECT_TRUE(Has(out, "Quiz: 3 of 10 right, factor 1.30 (1943: 3/10 rigtige, multiplikator 1.30).")) << out;
  fs::remove_all(data);
}

TEST(QuizSim, APupilWithoutAClassGetsNoQuiz) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const fs::path data = qor::test::MakeTempFolder("quiz-none");
  std::string out;
  // Asking for ten right answers shows that the option alone brings no quiz; the run still ends
  // with 0.
  ASSERT_EQ(RunSim("--quiet --story 1 --chapter 1 --quiz-correct 10 --data " + data.string(), out), 0) << out;
  EXPECT_TRUE(Has(out, "Quiz: none -- the pupil is not in a class.")) << out;
  EXPECT_FALSE(Has(out, "Quiz after chapter")) << out;
  fs::remove_all(data);
}
