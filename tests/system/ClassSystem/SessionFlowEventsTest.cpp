// What the session flow tells its listeners about a run: the package it ended and whether it
// went to the queue, and the class server's answer to the send that followed, for a run left
// early and for a finished one, kept or refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/storage/MemoryCredentialStore.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/SessionFlowEvents.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GUI/GUIManager.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;

namespace {

// Runs the session flow against a stub API and an in-memory credential store. The flow raises its
// events, the handlers copy them into two lists, and a test drives the flow, lets world time pass
// and compares the lists.
class SessionFlowEventsTest : public testing::Test {
 protected:
  SessionFlowEventsTest() {
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::SetApi(std::make_unique<StubQorApi>());
    auto& gui = w->scene().CreateObject("GUIManager").AddComponent<GUIManager>();
    gui.storyInFocusID = 0;
    gui.chapterInFocusID = 1;
    keptSub = SessionFlowEvents::RunKept().Subscribe([this](const void*, const RunKeptEventArgs& e) { kept.push_back(e); });
    sentSub = SessionFlowEvents::RunSent().Subscribe([this](const void*, const RunSentEventArgs& e) { sent.push_back(e); });
  }
  // The class data is written straight into the save, with no join call to the stub. The class
  // name set here returns in the expected messages.
  static void Join() {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.code = "mp4r";
    d.participantToken = StubQorApi::DevelopmentToken;
    d.className = "7.a";
  }
  // The totals follow the start because a new run begins at zero. The steps assume 0.7 m each, so
  // 420 m gives about 600.
  static void Play(float metres, float seconds) {
    QorSessionFlow::OnGameplayStarted();
    QorRun::SetTotals(metres, metres / 0.7f, seconds);
  }

  // The order of these members matters: w refers into run, so run must be initialised first, and
  // the subscriptions are destroyed before the lists their handlers write to.
  test::RunWorld run;
  test::TestWorld& w = run.w;
  std::vector<RunKeptEventArgs> kept;
  std::vector<RunSentEventArgs> sent;
  platform::Subscription keptSub, sentSub;
};

}  // namespace

TEST_F(SessionFlowEventsTest, ARunLeftEarlyIsReportedKeptAndThenTheServersAnswer) {
  Join();
  Play(420, 300);
  // The id is taken while the run is still open, to show that the reported package belongs to this
  // run.
  const std::string id = QorRun::SessionId();
  QorSessionFlow::OnPlayAbandoned();
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(kept[0].package);
  EXPECT_EQ(kept[0].package->session.id, id);
  EXPECT_FALSE(kept[0].completed);
  EXPECT_FALSE(kept[0].package->session.chapter_completed);
  EXPECT_FALSE(kept[0].notKept);
  EXPECT_TRUE(sent.empty()) << "the answer comes later";

  w->RunSeconds(2);  // the stub answers after 0.8 s
  // One answer and an empty queue mean that the accepted package was sent once and does not wait
  // for another try.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].ok);
  EXPECT_EQ(sent[0].message, std::to_string(kept[0].package->score.points) + " point sendt til 7.a");
  EXPECT_EQ(SessionQueue::Count(), 0);
}

TEST_F(SessionFlowEventsTest, ARunTooShortToKeepIsReportedWithItsReasonAndNothingIsSent) {
  Join();
  Play(10, 5);
  QorSessionFlow::OnPlayAbandoned();
  w->RunSeconds(2);
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(kept[0].notKept);
  // The listener gets the same text that Validate gives. If the package were valid after all, the
  // "(valid)" fallback would make the comparison fail.
  EXPECT_EQ(*kept[0].notKept, QorRun::Validate(kept[0].package).value_or("(valid)"));
  EXPECT_TRUE(sent.empty());
}

TEST_F(SessionFlowEventsTest, AFinishedRunIsReportedKeptAndItsSubmitAnswered) {
  Join();
  Play(900, 600);
  // The quiz result must be set before Finish, which ends the run and reports its package.
  QorRun::SetQuiz(7, 10);
  // No overlay here: each card counts as acknowledged, so the summary's submit follows.
  QorSessionFlow::Finish();
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(kept[0].package);
  EXPECT_TRUE(kept[0].completed);
  EXPECT_TRUE(kept[0].package->session.chapter_completed);
  EXPECT_EQ(kept[0].package->quiz.correct, 7);
  EXPECT_FALSE(kept[0].notKept);
  w->RunSeconds(3);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].ok);
  EXPECT_EQ(sent[0].message, std::to_string(kept[0].package->score.points) + " point sendt til 7.a");
}

TEST_F(SessionFlowEventsTest, AFinishedRunThatFailsValidationOrHasNoClassIsKeptWithoutASend) {
  Join();
  Play(9000, 1000);  // 9 m/s
  QorSessionFlow::Finish();
  // A refused run is still reported, with its reason, but it does not enter the queue.
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(kept[0].notKept);
  EXPECT_EQ(SessionQueue::Count(), 0);

  // Without a class the chapter's end keeps the run and sends nothing.
  SaveGameManager::Instance().savedData.savedClassData = {};
  Play(900, 600);
  EXPECT_TRUE(QorSessionFlow::OnChapterFinished([] {}));
  // The lists are not cleared between the two runs, so this run is entry 1, and the empty sent
  // list below covers both. The package is still queued after 3 s, since without a class nothing
  // sends it.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[1].completed);
  EXPECT_FALSE(kept[1].notKept);
  w->RunSeconds(3);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(SessionQueue::Count(), 1);
}
