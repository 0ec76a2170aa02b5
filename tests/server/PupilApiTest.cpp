// The pupil API end to end: the app's own HttpQorApi against a real qor-server on loopback,
// for every outcome the app maps (join 404/410/429, quiz set 200/204/404, sessions 401/422,
// idempotent snapshots and finals), and raw requests for what the app never sends.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "ServerFixture.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using namespace qor::test;
using server::StoreStatus;

namespace {

// Plays the pupil's phone against a running server: the fixture's calls go through the app's own
// client over loopback, and the tests compare the result the app sees with what the store holds.
// The store is also called directly for the teacher's part, such as closing a class or revoking a
// pupil. A test starts with one open class, MP4R, and no pupils. Quiz and session calls go out
// under the token kept last, so joining as another pupil with JoinAndKeep changes who is posting
// from then on.
std::string QuizSetJson(const std::string& story, int version) {
  QuizSetDto set;
  set.story_id = story;
  set.version = version;
  QuizQuestionDto q;
  q.id = "q1";
  q.text = "Hvornår blev København bombarderet?";
  q.category = "story";
  q.chapters = {1, 2};
  q.answers = {{"a", "1807", true}, {"b", "1801", false}};
  set.questions = {q};
  return QorApiJson::Write(set);
}

// Read in binary so that the search sees the bytes as they lie on disk. A file that can't be
// opened gives an empty string, in which no token would be found, so the caller checks first that
// it exists.
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pointer leads into `rows`: it holds only until that vector is assigned again or destroyed,
// and it is null when the name is not there. The first match is enough, since joining gives a
// taken name a number.
const server::LeaderRow* RowOf(const std::vector<server::LeaderRow>& rows, const std::string& name) {
  for (const auto& r : rows)
    if (r.username == name) return &r;
  return nullptr;
}

}  // namespace

// ---- join ---------------------------------------------------------------------------------------

TEST_F(ServerTest, JoinGivesATokenTheClassAndTheEventAndTheCodeIsFoundWhateverItsCase) {
  const JoinResult r = Join("  mp4r ", "  Ida  ");

  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.data.participant_token.size(), 64u) << "256 random bits as hex";
  EXPECT_EQ(r.data.accepted_username, "Ida");
  ASSERT_TRUE(r.data.classInfo);
  EXPECT_EQ(r.data.classInfo->name, "7.a");
  EXPECT_EQ(r.data.classInfo->school, "Kløverdalskolen");
  ASSERT_TRUE(r.data.event);
  EXPECT_EQ(r.data.event->name, "Løbeugen");
  EXPECT_EQ(r.data.event->ends_at, "2099-10-19T21:59:59Z");
  EXPECT_GT(r.data.participant_id, 0);

  // The same name again makes a new member with a token of its own; it doesn't hand out the first
  // Ida's membership.
  const JoinResult second = Join("MP4R", "Ida");
  ASSERT_TRUE(second.ok);
  EXPECT_NE(second.data.participant_token, r.data.participant_token);
  EXPECT_EQ(second.data.accepted_username, "Ida 2") << "a name taken in the class gets a number";
}

TEST_F(ServerTest, TheTokenIsKeptOnlyAsAHashAndNeverLogged) {
  const JoinResult r = Join();
  ASSERT_TRUE(r.ok);
  UseToken(r.data.participant_token);
  ASSERT_TRUE(Post(FinalPackage()).ok);
  // After this the store is gone and must not be used; the database path and the log text, copied
  // while stopping, can still be read.
  server.Stop();  // everything on disk, the log complete

  const std::string token = r.data.participant_token;
  // SQLite may keep recent rows in the -wal file beside the database, so the main file alone would
  // not prove the point. The side files can be gone after a clean close, hence the check below.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (!db.isFile()) break;  // PostgreSQL's files are its own
    const auto file = std::filesystem::path(server.database() + suffix);
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(FileBytes(file).find(token), std::string::npos) << file;
    }
  }
  const std::string log = server.logText();
  // Shows first that the post was logged at all; on an empty log the two absence checks below
  // would pass without proving anything.
  EXPECT_NE(log.find(R"("path":"/api/v1/sessions","status":200)"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find("qor-1807"), std::string::npos) << "no body in the access log";
}

TEST_F(ServerTest, JoinOutcomesAsThePupilReadsThem) {
  ASSERT_TRUE(MakeClass("TX8N", "5.b"));
  const auto closed = MakeClass("Q2W6", "6.c");
  ASSERT_TRUE(closed);
  ASSERT_EQ(server.store().CloseClass(teacherId, closed->id), StoreStatus::Ok);
  // This class is never closed by hand: its end time in 2020 has passed, and that alone must give
  // the same answer as the closed one.
  const auto over = server.store().CreateClass(teacherId, {"4.d", "S", "Sidste år", "2020-01-01T00:00:00Z"}, "ZZ9Z",
                                               {}, server::NowMs(), nullptr);
  ASSERT_TRUE(over);

  struct Case {
    const char* code;
    bool ok;
    const char* message;
  } cases[] = {
      {"tx8n", true, ""},
      {"NOPE", false, "Koden findes ikke. Tjek den med din lærer."},
      {"", false, "Koden findes ikke. Tjek den med din lærer."},
      {"q2w6", false, "Konkurrencen er slut for den klasse."},
      {"zz9z", false, "Konkurrencen er slut for den klasse."},
  };
  for (const auto& c : cases) {
    const JoinResult r = Join(c.code, "Bo");
    EXPECT_EQ(r.ok, c.ok) << c.code;
    EXPECT_EQ(r.message, c.message) << c.code;
  }
}

// ---- quiz sets ----------------------------------------------------------------------------------

TEST_F(ServerTest, QuizSetIsSentWhenNewerCurrentWhenNotAndMissingForAnotherStory) {
  ASSERT_TRUE(JoinAndKeep().ok);
  StoreStatus status{};
  // The store chooses the version and passes it to the callback, so the JSON carries the number it
  // is published under.
  for (int i = 0; i < 2; ++i)  // the second publication is version 2
    ASSERT_TRUE(server.store().PublishQuizSet("qor-1807", [](int v) { return QuizSetJson("qor-1807", v); },
                                              server::NowMs(), &status));

  const QuizSetResult fresh = QuizSet("qor-1807", 1);
  ASSERT_TRUE(fresh.ok) << fresh.message;
  EXPECT_FALSE(fresh.notModified);
  EXPECT_EQ(fresh.data.version, 2);
  ASSERT_EQ(fresh.data.questions.size(), 1u);
  EXPECT_EQ(fresh.data.questions[0].text, "Hvornår blev København bombarderet?");

  // Holding version 2 already counts as a success without a new set: `ok` is true here too, so a
  // caller must look at `notModified` before it uses the data.
  const QuizSetResult current = QuizSet("qor-1807", 2);
  EXPECT_TRUE(current.ok);
  EXPECT_TRUE(current.notModified);

  const QuizSetResult none = QuizSet("qor-1943", 0);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, "server answered 404");
}

// ---- sessions -----------------------------------------------------------------------------------

TEST_F(ServerTest, TheServerScoresThePackageItselfAndAFinalReplacesItsSnapshots) {
  ASSERT_TRUE(JoinAndKeep().ok);
  const SessionPackage final = FinalPackage();

  // Snapshot works on a copy and keeps the session id, so both snapshots and the final below are
  // posts about one and the same run.
  const SessionResult first = Post(Snapshot(final, 400));
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.data.message, "Mellemresultat gemt.");
  ASSERT_TRUE(Post(Snapshot(final, 900)).ok);
  auto rows = server.store().Leaderboard(classId, nullptr);
  ASSERT_NE(RowOf(rows, "Ida"), nullptr);
  EXPECT_EQ(RowOf(rows, "Ida")->runs, 0) << "snapshots are not counted as runs";
  auto runs = server.store().Runs(classId, RowOf(rows, "Ida")->participantId, nullptr);
  ASSERT_EQ(runs.size(), 1u) << "a snapshot replaces the earlier one of its run";
  EXPECT_FLOAT_EQ(static_cast<float>(runs[0].distanceM), 900.0f);

  const SessionResult done = Post(final);
  ASSERT_TRUE(done.ok) << done.message;
  EXPECT_TRUE(done.data.accepted);
  // The sum is 100 + 234.56 + 31.25 = 365.81, times 1.7 is 621.88, rounded to 622.
  EXPECT_EQ(done.data.points, kFinalPackagePoints) << "the phone's claim of 4999 is not taken";
  EXPECT_EQ(done.data.session_id, final.session.id);
  EXPECT_EQ(done.data.message, "622 point sendt til 7.a");

  // The assignment invalidates pointers that RowOf gave before, so the row is looked up again in
  // each check.
  rows = server.store().Leaderboard(classId, nullptr);
  EXPECT_EQ(RowOf(rows, "Ida")->runs, 1);
  EXPECT_EQ(RowOf(rows, "Ida")->points, kFinalPackagePoints);
  runs = server.store().Runs(classId, RowOf(rows, "Ida")->participantId, nullptr);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].final);
  const auto kept = SessionPackageJson::Read(runs[0].packageJson);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->score.points, kFinalPackagePoints) << "the kept package carries the server's score";
}

TEST_F(ServerTest, ARepeatedFinalIsAcceptedOnceAndASnapshotAfterItsFinalChangesNothing) {
  ASSERT_TRUE(JoinAndKeep().ok);
  SessionPackage final = FinalPackage();
  ASSERT_TRUE(Post(final).ok);

  SessionPackage replay = final;
  // By the fixture's formula 4000 m would give (100 + 400 + 31.25) × 1.7, about 903 points, so an
  // answer of 622 is the stored score and not a new calculation.
  replay.activity.distance_m = 4000;  // a changed replay must not change the stored run
  const SessionResult again = Post(replay);
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(again.data.accepted);
  EXPECT_EQ(again.data.points, kFinalPackagePoints);

  // `ok` says that the server answered and the phone is done with the package; `accepted` says
  // whether the result counted. Here the two differ.
  const SessionResult late = Post(Snapshot(final, 100));
  ASSERT_TRUE(late.ok) << "the phone drops it from its queue";
  EXPECT_FALSE(late.data.accepted);

  const auto rows = server.store().Leaderboard(classId, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].runs, 1);
  EXPECT_EQ(rows[0].points, kFinalPackagePoints);
  // The distance of the first final: neither the replay's 4000 m nor the late snapshot's 100 m got
  // through.
  EXPECT_NEAR(rows[0].distanceM, 2345.6, 0.01);
}

TEST_F(ServerTest, ImplausiblePackagesAreRefusedWithTheAppsOwnRules) {
  ASSERT_TRUE(JoinAndKeep().ok);
  // The figures are chosen so that one rule is broken at a time. 100 m in 12 s is 8.33 m/s, just
  // above the limit of 8; 20 m in 10 s is only 2 m/s, so the length alone is at fault; 60000 m in
  // 9000 s is 6.67 m/s, slow enough, but comes to over 10000 points by the fixture's formula.
  struct Case {
    const char* what;
    std::function<void(SessionPackage&)> change;
  } cases[] = {
      {"too fast", [](SessionPackage& p) { p.activity.distance_m = 100; p.activity.duration_s = 12;
                                           p.session.ended_at = "2026-10-12T08:00:12Z"; }},
      {"too short", [](SessionPackage& p) { p.activity.duration_s = 10; p.activity.distance_m = 20;
                                            p.session.ended_at = "2026-10-12T08:00:10Z"; }},
      {"no session id", [](SessionPackage& p) { p.session.id.clear(); }},
      {"session id with markup", [](SessionPackage& p) { p.session.id = "<script>"; }},
      {"unknown status", [](SessionPackage& p) { p.session.status = "done"; }},
      {"negative steps", [](SessionPackage& p) { p.activity.steps = -5; }},
      {"points beyond 5000", [](SessionPackage& p) { p.activity.distance_m = 60000; p.activity.duration_s = 9000; }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh id for each case keeps a package from being taken for a repeat of an earlier one.
    // The single digit completes the last group of 12, which holds for up to ten cases.
    SessionPackage p = FinalPackage("00000000-0000-4000-8000-00000000000" + std::to_string(n++));
    c.change(p);
    const SessionResult r = Post(p);
    EXPECT_FALSE(r.ok) << c.what;
    // Sending the same package again could not help, so the phone must not keep it for another
    // try.
    EXPECT_FALSE(r.retryable) << c.what;
    EXPECT_EQ(r.message, "Resultatet kunne ikke godkendes.") << c.what;
  }
  EXPECT_TRUE(server.store().Runs(classId, 1, nullptr).empty());

  // 96, 12 and their quotient 8 are exact as floats, so rounding can't tip the result. It also
  // shows that 12 s is long enough, which leaves speed as the fault in the "too fast" case.
  SessionPackage boundary = FinalPackage("00000000-0000-4000-8000-0000000000ff");
  boundary.activity.distance_m = 96.0f;  // exactly 8.0 m/s passes
  boundary.activity.duration_s = 12;
  EXPECT_TRUE(Post(boundary).ok);
}

TEST_F(ServerTest, ARevokedPupilOrClassIsSignedOutAndTheirPostsAreNotStored) {
  const JoinResult ida = JoinAndKeep();
  ASSERT_TRUE(ida.ok);
  ASSERT_TRUE(Post(FinalPackage("11111111-0000-4000-8000-000000000001")).ok);
  ASSERT_EQ(server.store().RevokePupil(teacherId, classId, ida.data.participant_id), StoreStatus::Ok);

  const SessionResult refused = Post(FinalPackage("11111111-0000-4000-8000-000000000002"));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.signedOut);
  EXPECT_EQ(refused.message, "Du er ikke logget på klassen længere. Tast koden igen.");
  SessionPackage implausible = FinalPackage("11111111-0000-4000-8000-000000000003");
  // 2345.6 m in one second breaks the speed rule as well, so the answer tells which check comes
  // first.
  implausible.activity.duration_s = 1;
  EXPECT_TRUE(Post(implausible).signedOut) << "signed out comes before implausible";
  EXPECT_EQ(QuizSet("qor-1807", 0).message, "server answered 401");

  // Revoking one pupil leaves the class open: Bo can still join and post until the class itself is
  // revoked.
  const JoinResult bo = JoinAndKeep("MP4R", "Bo");
  ASSERT_TRUE(bo.ok);
  ASSERT_TRUE(Post(FinalPackage("11111111-0000-4000-8000-000000000004")).ok);
  ASSERT_EQ(server.store().RevokeClass(teacherId, classId), StoreStatus::Ok);
  EXPECT_TRUE(Post(FinalPackage("11111111-0000-4000-8000-000000000005")).signedOut);

  // A token the server never gave must end the same way as a revoked one, with the pupil asked for
  // the code again.
  UseToken("not-a-token-the-server-gave");
  EXPECT_TRUE(Post(FinalPackage("11111111-0000-4000-8000-000000000006")).signedOut);
  const auto rows = server.store().Leaderboard(classId, nullptr);
  // Revoked pupils stay on the leaderboard with the runs they had: one for Ida and one for Bo.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].runs + rows[1].runs, 2) << "only the posts made before the revocations count";
}

TEST_F(ServerTest, ASessionIdOfAnotherPupilIsRefusedAndAClosedClassTakesNoMoreResults) {
  ASSERT_TRUE(JoinAndKeep("MP4R", "Ida").ok);
  ASSERT_TRUE(Post(FinalPackage()).ok);
  ASSERT_TRUE(JoinAndKeep("MP4R", "Bo").ok);
  // The default session id is the one Ida just used. From her it would be accepted as a repeat;
  // under Bo's token it is refused, so nobody can take over or overwrite another's run.
  const SessionResult stolen = Post(FinalPackage());
  EXPECT_FALSE(stolen.ok);
  EXPECT_EQ(stolen.message, "Resultatet kunne ikke godkendes.");

  ASSERT_EQ(server.store().CloseClass(teacherId, classId), StoreStatus::Ok);
  const SessionResult late = Post(FinalPackage("22222222-0000-4000-8000-000000000001"));
  // Unlike the refusals above, a closed class gives `ok` with `accepted` false, and the text for
  // the pupil is in `data.message`.
  ASSERT_TRUE(late.ok) << "answered, so the phone does not try for ever";
  EXPECT_FALSE(late.data.accepted);
  EXPECT_EQ(late.data.message, "Konkurrencen er slut for den klasse.");
  const auto rows = server.store().Leaderboard(classId, nullptr);
  // Closing the class keeps what was already counted; only Bo's late result is left out.
  EXPECT_EQ(RowOf(rows, "Ida")->runs, 1);
  EXPECT_EQ(RowOf(rows, "Bo")->runs, 0);
}

TEST_F(ServerTest, ALockedDatabaseIsAnsweredAsATemporaryFailureAndThePackageIsKept) {
  if (!db.isFile()) GTEST_SKIP() << "a lock held from outside is a SQLite case";
  ASSERT_TRUE(JoinAndKeep().ok);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(server.database().c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once instead of at the first write, so the server's own connection
  // is sure to meet it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const SessionResult locked = Post(FinalPackage());  // waits out the store's busy time-out
  EXPECT_FALSE(locked.ok);
  EXPECT_TRUE(locked.retryable) << "the phone keeps it in its queue";
  EXPECT_EQ(locked.message, "Serveren svarede ikke rigtigt. Prøver igen senere.");

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same session id as in the failed try, as when the phone sends from its queue: it must be
  // scored in full and count as one run.
  const SessionResult later = Post(FinalPackage());
  ASSERT_TRUE(later.ok) << later.message;
  EXPECT_EQ(later.data.points, kFinalPackagePoints);
  EXPECT_EQ(server.store().Leaderboard(classId, nullptr).at(0).runs, 1);
}
