// The session flow's parts a chapter needs before the end-of-chapter dialogue: the story
// tables, the run opened at the gameplay start and kept when the pupil leaves early, keeping a
// package in the queue, and the summary card's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/storage/MemoryCredentialStore.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/QueueFaults.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GUI/GUIManager.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

class QorSessionFlowTest : public testing::Test {
 protected:
  QorSessionFlowTest() {
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::SetApi(std::make_unique<StubQorApi>());
    gui = &w->scene().CreateObject("GUIManager").AddComponent<GUIManager>();
  }
  // Both indices count from 0, while the run counts chapters from 1: Focus(1, 1) is chapter 2 of
  // the second story.
  void Focus(int story, int chapter) {
    gui->storyInFocusID = story;
    gui->chapterInFocusID = chapter;
  }
  static void Join() {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.code = "mp4r";
    d.participantToken = StubQorApi::DevelopmentToken;
    d.className = "7.a";
  }
  // A run of `seconds` counted seconds over `metres`.
  static void Walk(float metres, float seconds) { QorRun::SetTotals(metres, metres / 0.7f, seconds); }

  test::RunWorld run;
  test::TestWorld& w = run.w;
  GUIManager* gui = nullptr;
};

// Builds a package with the fields that the expected card texts rest on. The first won challenges
// are marked won and the rest lost, the quiz total is 10, and the factor is set as given rather
// than worked out from the answers.
SessionPackage Summarised(float metres, int won, int lost, const char* difficulty, int correct, float factor) {
  SessionPackage p;
  p.activity.distance_m = metres;
  for (int i = 0; i < won + lost; ++i) p.challenges.push_back({"SpeedUp", i < won});
  p.session.difficulty = difficulty;
  p.quiz = {correct, 10};
  p.score.quiz_factor = factor;
  return p;
}

}  // namespace

TEST_F(QorSessionFlowTest, TheStoryTablesGiveWireIdsLabelsAndCountsAndWarnOutsideThem) {
  EXPECT_EQ(QorSessionFlow::StoryId(0), "qor-1807");
  EXPECT_EQ(QorSessionFlow::StoryId(1), "qor-1943");
  EXPECT_EQ(QorSessionFlow::StoryLabel(1), "1943");
  EXPECT_EQ(QorSessionFlow::ChapterCount(0), 3);
  EXPECT_EQ(QorSessionFlow::ChapterCount(1), 2);
  // 2 and -1 lie just outside the two-story table at either end. The chapter count falls back to 1
  // and not 0, and each of these indices leaves a warning.
  for (int index : {2, -1}) {
    EXPECT_EQ(QorSessionFlow::StoryId(index), "");
    EXPECT_EQ(QorSessionFlow::StoryLabel(index), "");
    EXPECT_EQ(QorSessionFlow::ChapterCount(index), 1);
    EXPECT_TRUE(w.Logged("[QOR] No story_id for index " + std::to_string(index) +
                         ". The names are listed in QOR_API_Kontrakt.md §3.8 -- add it there first."));
  }
}

TEST_F(QorSessionFlowTest, GameplayStartOpensARunForTheFocusedChapterAndAResumeKeepsIt) {
  SaveGameManager::SetSavedDifficulty(2);
  Focus(1, 1);
  QorSessionFlow::OnGameplayStarted();
  ASSERT_TRUE(QorRun::IsActive());
  EXPECT_EQ(QorRun::StoryId(), "qor-1943");
  EXPECT_EQ(QorRun::Chapter(), 2);
  EXPECT_EQ(QorRun::Difficulty(), 2);

  const std::string id = QorRun::SessionId();
  Walk(300, 200);
  // The focus is moved on purpose: if the second start opened a new run, its id and distance would
  // change.
  Focus(0, 0);
  QorSessionFlow::OnGameplayStarted();  // the chapter resumed while its run records
  EXPECT_EQ(QorRun::SessionId(), id);
  EXPECT_DOUBLE_EQ(QorRun::DistanceM(), 300) << "the run goes on";

  // A story outside the table starts a run without a story id.
  QorRun::End(false);
  Focus(2, 0);
  QorSessionFlow::OnGameplayStarted();
  EXPECT_TRUE(QorRun::IsActive());
  EXPECT_EQ(QorRun::StoryId(), "");
  EXPECT_TRUE(w.Logged("[QOR] No story_id for index 2. The names are listed in QOR_API_Kontrakt.md §3.8 -- add it "
                       "there first."));
}

TEST_F(QorSessionFlowTest, LeavingEarlyQueuesAFinalPackageWithoutCompletionAndSendsIt) {
  Join();
  Focus(0, 1);
  QorSessionFlow::OnGameplayStarted();
  const std::string id = QorRun::SessionId();
  Walk(420, 300);
  QorSessionFlow::OnPlayAbandoned();
  EXPECT_FALSE(QorRun::IsActive());
  EXPECT_TRUE(w.Logged("[QOR] Chapter left early. The run is queued without the completion bonus."));
  auto queued = SessionQueue::Take(SessionQueue::PathFor(id));
  ASSERT_TRUE(queued);
  EXPECT_FALSE(queued->package.session.chapter_completed);
  // Status and completion are separate: a run left early is final and yet not completed.
  EXPECT_EQ(queued->package.session.status, std::string(SessionBlock::Final));
  EXPECT_EQ(queued->package.session.chapter, 2);

  w->RunSeconds(2);  // the stub answers after 0.8 s
  EXPECT_EQ(SessionQueue::Count(), 0) << "the flush sent it";

  QorSessionFlow::OnPlayAbandoned();  // no run: nothing
  EXPECT_EQ(SessionQueue::Count(), 0);
}

TEST_F(QorSessionFlowTest, LeavingEarlyAfterTooShortARunKeepsNothingAndSaysWhy) {
  QorSessionFlow::OnGameplayStarted();
  Walk(10, 5);
  QorSessionFlow::OnPlayAbandoned();
  EXPECT_EQ(SessionQueue::Count(), 0);
  // Matched by its beginning, so the reason after the colon may be reworded.
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Chapter left early. The run was not kept: "), 1);
}

TEST_F(QorSessionFlowTest, KeepQueuesAPlausiblePackageAndNamesWhyAnotherIsNot) {
  // Keep answers with a message when it fails, or with nothing when the package is queued. No
  // package at all gets a message of its own.
  EXPECT_EQ(QorSessionFlow::Keep(std::nullopt), "Løbet kunne ikke gemmes.");

  QorRun::Begin("qor-1807", 1, 1);
  Walk(9000, 1000);  // 9 m/s
  const auto tooFast = QorRun::End(true);
  // The expected text comes from Validate itself: Keep must hand on the broken rule unchanged,
  // whatever its wording.
  const auto rule = QorRun::Validate(tooFast);
  ASSERT_TRUE(rule);
  EXPECT_EQ(QorSessionFlow::Keep(tooFast), rule);
  EXPECT_EQ(SessionQueue::Count(), 0) << "an implausible package is not queued";

  QorRun::Begin("qor-1807", 1, 1);
  Walk(900, 600);
  const auto good = QorRun::End(true);
  EXPECT_EQ(QorSessionFlow::Keep(good), std::nullopt);
  EXPECT_TRUE(fs::exists(SessionQueue::PathFor(good->session.id)));

  // A queue folder that cannot be written.
  QorRun::Begin("qor-1807", 1, 1);
  Walk(900, 600);
  const auto unwritable = QorRun::End(true);
  test::PermissionsObeyed obeyed;
  // Read and execute leave the folder listable, but no new file can be made in it. The folder
  // exists by now because the package before was written there.
  fs::permissions(SessionQueue::Folder(), fs::perms::owner_read | fs::perms::owner_exec);
  // Some accounts, such as root, may write in spite of the permissions, and the failure cannot be
  // provoked then.
  if (!test::PermissionsObeyed::WriteRefused(SessionQueue::Folder())) GTEST_SKIP() << "cannot make a folder read-only";
  EXPECT_EQ(QorSessionFlow::Keep(unwritable), "Resultatet kunne ikke gemmes på telefonen.");
  // Write access is given back so the folder can be emptied again; a failed EXPECT above does not
  // stop the test before this.
  fs::permissions(SessionQueue::Folder(), fs::perms::owner_all);
}

// The unit is chosen from the unrounded distance: 999.6 is below 1000, so it stays in metres and
// rounds to "1000 m", while 1000.0 becomes "1,0 km". 12.5 gives 12 and not 13, so halves here do
// not go away from zero as they do for points. One won challenge takes the singular, 0 the plural,
// and an unknown difficulty shows a dash where the score would treat it as easy.
TEST(QorSessionFlowText, TheSummaryCardShowsDistanceChallengesDifficultyAndQuiz) {
  const struct {
    SessionPackage package;
    const char* text;
  } cases[] = {
      {Summarised(1234.6f, 3, 1, "medium", 7, 1.7f),
       "1,2 km · 3 udfordringer vundet\nSværhedsgrad: Mellem\n7 af 10 rigtige · faktor 1,7"},
      {Summarised(999.6f, 1, 0, "easy", 0, 1.0f),
       "1000 m · 1 udfordring vundet\nSværhedsgrad: Nem\n0 af 10 rigtige · faktor 1,0"},
      {Summarised(1000.0f, 0, 2, "hard", 10, 2.0f),
       "1,0 km · 0 udfordringer vundet\nSværhedsgrad: Svær\n10 af 10 rigtige · faktor 2,0"},
      {Summarised(12.5f, 0, 0, "insane", 3, 1.3f),
       "12 m · 0 udfordringer vundet\nSværhedsgrad: –\n3 af 10 rigtige · faktor 1,3"},
  };
  for (const auto& c : cases) EXPECT_EQ(QorSessionFlow::Summary(c.package), c.text);
  EXPECT_EQ(QorSessionFlow::Number(1.75, 2), "1,75");
  // With 0 decimals the comma goes too.
  EXPECT_EQ(QorSessionFlow::Number(3, 0), "3");
}
