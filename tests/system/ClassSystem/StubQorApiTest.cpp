// The offline stand-in for the class server: its three codes, its generated quiz set, its
// plausibility rules for a package, and the wait before each answer. Also which API
// ClassSession holds, and that the stub only comes in when asked for, with a log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;

namespace {

// The values lie well inside the stub's rules: 1200 m in 600 s is 2 m/s, and 1234 points fall
// between 0 and 5000. Status and time stamps are left at their defaults, and the stub accepts the
// package without them.
SessionPackage Plausible() {
  SessionPackage p;
  p.session.id = "id-1";
  p.activity.distance_m = 1200;
  p.activity.duration_s = 600;
  p.score.points = 1234;
  return p;
}

// Each test gets a fresh world and talks to the stub through ClassSession::Api(), or calls the
// stub's static answers directly when the wait doesn't matter.
class StubQorApiTest : public ::testing::Test {
 protected:
  // The member world is already built when this body runs, so the stub is chosen within that
  // world, which itself starts with the live server.
  StubQorApiTest() { ClassSession::UseStub(); }

  // Runs the routine frame by frame; the frame count and result of the one onDone call.
  template <class R, class Start>
  std::pair<int, R> Run(Start start) {
    // Results are collected in a list rather than a single slot, so that a second callback shows
    // up as a size of 2.
    std::vector<R> got;
    world->scheduler().Start(start([&got](const R& r) { got.push_back(r); }));
    int frames = 0;
    // The cap of 300 frames is 10 s of game time: a routine that never answers makes the test fail
    // instead of hang.
    while (got.empty() && frames < 300) {
      world->Frame(1.0f / 30);
      ++frames;
    }
    // Another second of frames gives a repeated callback time to arrive before the count is
    // checked.
    world->RunFrames(30);
    EXPECT_EQ(got.size(), 1u);
    // EXPECT_EQ doesn't leave the function, so a default result is added to keep front() valid
    // after a failure.
    if (got.empty()) got.emplace_back();
    return {frames, got.front()};
  }
  // Capturing by reference works because Run calls the lambda before it returns, while both
  // arguments are still alive.
  JoinResult RunJoin(const std::string& code, const std::string& name) {
    return Run<JoinResult>([&](JoinDone d) { return ClassSession::Api().Join(code, name, std::move(d)); }).second;
  }

  qor::test::TestWorld world;
};

// Blanks are cut from the ends only, tabs included: "  MP4R \t" is found, while "mp 4r" is refused
// because its inner space stays.
TEST_F(StubQorApiTest, KnowsItsThreeCodesInAnyCaseAndWithOuterSpaces) {
  const struct {
    const char* typed;
    bool ok;
    const char* className;
    const char* school;
  } cases[] = {
      {"mp4r", true, "7.a", "Kløverdalskolen"},
      {"  MP4R \t", true, "7.a", "Kløverdalskolen"},
      {"Tx8N", true, "5.b", "Tjørnevangskolen"},
      {" q2w6", true, "6.c", "Lærkebakkens Skole"},
      {"mp4", false, "", ""},
      {"mp 4r", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto r = RunJoin(c.typed, "Ida");
    EXPECT_EQ(r.ok, c.ok);
    // A refused code has no class or event to look at, so the row ends after its message.
    if (!c.ok) {
      EXPECT_EQ(r.message, "Koden findes ikke. Tjek den med din lærer.");
      continue;
    }
    // ASSERT rather than EXPECT, since the next lines dereference classInfo.
    ASSERT_TRUE(r.data.classInfo);
    EXPECT_EQ(r.data.classInfo->name, c.className);
    EXPECT_EQ(r.data.classInfo->school, c.school);
    ASSERT_TRUE(r.data.event);
    EXPECT_EQ(r.data.event->name, "Ravno Løbeuge 2026");
    EXPECT_EQ(r.data.event->ends_at, "2026-10-19T21:59:59Z");
    EXPECT_EQ(r.data.accepted_username, "Ida");
  }
}

// The name is trimmed before it is tested for emptiness, so three spaces also give "Elev". The two
// spaces inside "Ida  Marie" are kept as typed.
TEST_F(StubQorApiTest, GivesElevForAnEmptyNameAndKeepsInnerSpaces) {
  EXPECT_EQ(RunJoin("mp4r", "").data.accepted_username, "Elev");
  EXPECT_EQ(RunJoin("mp4r", "   ").data.accepted_username, "Elev");
  EXPECT_EQ(RunJoin("mp4r", "  Ida  Marie ").data.accepted_username, "Ida  Marie");
}

TEST_F(StubQorApiTest, ParticipantIdsStayInRangeAndTheTokenIsThirtyTwoHexDigits) {
  // A single answer could land in the range by luck, so 200 are checked. JoinAnswer is called
  // directly, which spares the wait of 200 joins.
  for (int i = 0; i < 200; ++i) {
    const auto r = StubQorApi::JoinAnswer("mp4r", "Ida");
    ASSERT_TRUE(r.ok);
    EXPECT_GE(r.data.participant_id, 1000);
    EXPECT_LE(r.data.participant_id, 9998);
    EXPECT_EQ(r.data.participant_token, StubQorApi::DevelopmentToken);
  }
  const std::string token = StubQorApi::DevelopmentToken;
  EXPECT_EQ(token.size(), 32u);
  // Only lower-case letters count as hex digits here; an upper-case A to F would fail.
  EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
}

TEST_F(StubQorApiTest, AnswersAfterItsDelayOfGameTime) {
  // 0.8 s at 30 frames a second: not before the 24th frame, and stopped while time stands still
  const auto [frames, r] = Run<JoinResult>([](JoinDone d) { return ClassSession::Api().Join("mp4r", "", std::move(d)); });
  EXPECT_TRUE(r.ok);
  EXPECT_GE(frames, 24);
  // 0.8 s times 30 is 24 frames, and the upper bound allows two more.
  EXPECT_LE(frames, 26);

  auto stub = std::make_unique<StubQorApi>();
  // The delay is set before the stub is handed over, because the pointer gives up ownership in
  // SetApi. 0.1 s is 3 frames, with one to spare in the check below.
  stub->delaySeconds = 0.1f;
  ClassSession::SetApi(std::move(stub));
  EXPECT_LE((Run<JoinResult>([](JoinDone d) { return ClassSession::Api().Join("mp4r", "", std::move(d)); }).first), 4);
}

// With the stub's own version at 2, a caller holding -1, 0 or 1 gets the full set. Holding 2 or 3
// gives ok together with notModified and no questions, so ok alone doesn't mean that questions
// came along.
TEST_F(StubQorApiTest, QuizSetIsNewForVersionsBelowItsOwnAndCurrentFromItOn) {
  for (int have : {-1, 0, 1}) {
    const auto r = Run<QuizSetResult>([&](QuizSetDone d) { return ClassSession::Api().GetQuizSet("1807", have, std::move(d)); }).second;
    ASSERT_TRUE(r.ok) << have;
    EXPECT_FALSE(r.notModified);
    EXPECT_EQ(r.data.story_id, "1807");
    EXPECT_EQ(r.data.version, 2);
    ASSERT_EQ(r.data.questions.size(), 10u);
  }
  for (int have : {2, 3}) {
    const auto r = Run<QuizSetResult>([&](QuizSetDone d) { return ClassSession::Api().GetQuizSet("1807", have, std::move(d)); }).second;
    EXPECT_TRUE(r.ok) << have;
    EXPECT_TRUE(r.notModified);
    EXPECT_TRUE(r.data.questions.empty());
  }
}

TEST_F(StubQorApiTest, GeneratedQuestionsRotateTheCorrectAnswer) {
  // The second argument is the version the caller has, the third the version the server offers; 0
  // against 2 gives the full set.
  const auto set = StubQorApi::QuizSetAnswer("1943", 0, 2).data;
  ASSERT_EQ(set.questions.size(), 10u);
  // The correct answer is at i % 4: questions 0, 4 and 8 have "a", 1, 5 and 9 have "b", 2 and 6
  // have "c", 3 and 7 have "d". Ids count from 0, the visible texts from 1.
  for (int i = 0; i < 10; ++i) {
    const auto& q = set.questions[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(q.id, "qu_stub" + std::to_string(i));
    EXPECT_EQ(q.text, "Spørgsmål " + std::to_string(i + 1) + " fra serveren");
    EXPECT_EQ(q.category, "");
    EXPECT_TRUE(q.chapters.empty());
    ASSERT_EQ(q.answers.size(), 4u);
    const std::vector<QuizAnswerDto> expected = {
        {"a", "Svar A", i % 4 == 0}, {"b", "Svar B", i % 4 == 1}, {"c", "Svar C", i % 4 == 2}, {"d", "Svar D", i % 4 == 3}};
    EXPECT_EQ(q.answers, expected);
  }
  EXPECT_EQ(StubQorApi::QuizSetAnswer("1943", 4, 5).data.version, 5) << "its own version is a setting";
}

// The limits themselves pass: 800 m in 100 s is exactly 8 m/s, while 800.1 m gives 8.001 and is
// refused. The 14-second row runs at about 3.6 m/s, so only its length can be the reason.
TEST_F(StubQorApiTest, AcceptsOnlyPlausiblePackages) {
  const struct {
    const char* name;
    int points;
    int duration;
    float distance;
    bool ok;
  } cases[] = {
      {"plausible", 1234, 600, 1200, true},
      {"no points", 0, 600, 1200, true},
      {"most points", 5000, 600, 1200, true},
      {"too many points", 5001, 600, 1200, false},
      {"negative points", -1, 600, 1200, false},
      {"shortest run", 100, 15, 50, true},
      {"too short", 100, 14, 50, false},
      {"fastest", 100, 100, 800, true},
      {"too fast", 100, 100, 800.1f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionPackage p = Plausible();
    p.score.points = c.points;
    p.activity.duration_s = c.duration;
    p.activity.distance_m = c.distance;
    const auto r = StubQorApi::SessionAnswer(p);
    EXPECT_EQ(r.ok, c.ok);
    // A refusal is final: the same package would break the same rule again, so the caller isn't
    // told to retry.
    EXPECT_FALSE(r.retryable);
    if (!c.ok) {
      EXPECT_EQ(r.message, "Resultatet kunne ikke godkendes.");
    }
  }
  const auto empty = StubQorApi::SessionAnswer(std::nullopt);
  EXPECT_FALSE(empty.ok);
  EXPECT_FALSE(empty.retryable);
  EXPECT_EQ(empty.message, "Tom pakke.");
}

TEST_F(StubQorApiTest, AnAcceptedPackageEchoesItsIdAndPointsAndNamesTheClass) {
  // The class name in the answer's message comes from the saved class data, not from the package,
  // so it is set before posting.
  auto& d = SaveGameManager::Instance().savedData.savedClassData;
  d.joined = true;
  d.className = "7.a";
  const auto r = Run<SessionResult>([](SessionDone done) { return ClassSession::Api().PostSession(Plausible(), std::move(done)); }).second;
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data, (SessionResponse{"id-1", true, 1234, "1234 point sendt til 7.a"}));
}

// --- ClassSession's API holder ---------------------------------------------------------------

TEST(ClassSessionApi, TheLiveServerIsInUseUntilADeveloperAsksForTheStub) {
  // A plain TEST is used because the fixture's constructor would already have switched to the
  // stub.
  qor::test::TestWorld world;
  EXPECT_TRUE(ClassSession::IsLive());
  auto* http = dynamic_cast<HttpQorApi*>(&ClassSession::Api());
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->settings().baseUrl, "https://konkurrence.qorvana.dk/api/v1");
  EXPECT_EQ(world.CountLogsStartingWith("[QOR]"), 0) << "the default is made silently";

  ClassSession::UseStub();
  EXPECT_FALSE(ClassSession::IsLive());
  EXPECT_NE(dynamic_cast<StubQorApi*>(&ClassSession::Api()), nullptr);
  EXPECT_TRUE(world.Logged("[QOR] API: stub."));
  EXPECT_EQ(world.CountLogsStartingWith("[QOR] The stub server is for development only"), 1);

  ClassSession::UseServer();
  EXPECT_TRUE(ClassSession::IsLive());
  EXPECT_TRUE(world.Logged("[QOR] API: live server."));

  ClassSession::UseServer("http://127.0.0.1:8080");
  // Only the host was given, and "/api/v1" was added to it. The cast to a reference throws if
  // another API is held, which also fails the test.
  EXPECT_EQ(dynamic_cast<HttpQorApi&>(ClassSession::Api()).settings().baseUrl, "http://127.0.0.1:8080/api/v1");
  EXPECT_TRUE(world.Logged("[QOR] Server: http://127.0.0.1:8080/api/v1"));
}

TEST(ClassSessionApi, EachWorldStartsWithTheLiveServer) {
  {
    // The inner block destroys this world before the second is built, so the stub chosen here must
    // not carry over.
    qor::test::TestWorld first;
    ClassSession::UseStub();
    EXPECT_FALSE(ClassSession::IsLive());
  }
  qor::test::TestWorld second;
  EXPECT_TRUE(ClassSession::IsLive());
}

}  // namespace
