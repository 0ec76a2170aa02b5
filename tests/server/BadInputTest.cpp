// What the app never sends, sent raw: malformed and mistyped bodies, huge bodies, SQL
// metacharacters and markup in every text, missing tokens; the join limits; many posts at
// once through the group commit; the trace endpoint; the health check; a stop while a
// request is in flight.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <set>

#include "ServerFixture.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using namespace qor::test;
using server::StoreStatus;

namespace {

constexpr const char* kJson = "application/json";

// Gives an empty string when no response came, the status is not 200 or the body cannot be read as
// a join answer, so callers need just one check that the token is not empty.
std::string TokenOf(const httplib::Result& r) {
  if (!r || r->status != 200) return {};
  const auto answer = QorApiJson::ReadJoinResponse(r->body);
  return answer ? answer->participant_token : std::string();
}

httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

}  // namespace

// The join gives a real token, so the rows sent with it are refused for their body and not for the
// sender. The well-formed package goes out without a token and must get 401.
TEST_F(ServerTest, BadBodiesGetAClearStatusAndNothingIsStored) {
  auto c = Raw();
  const std::string token = TokenOf(c.Post("/api/v1/join", R"({"code":"mp4r","username":"Ida"})", kJson));
  ASSERT_FALSE(token.empty());
  // 70 KiB is over the body limit of the join and sessions routes but far below the 5 MiB sent
  // later to reach the overall limit.
  const std::string big(70 * 1024, 'x');
  struct Case {
    const char* path;
    std::string body;
    bool withToken;
    int status;
  } cases[] = {
      {"/api/v1/join", "{\"code\":", false, 400},
      {"/api/v1/join", "[1,2]", false, 400},
      {"/api/v1/join", R"({"code":42,"username":["x"]})", false, 404},  // wrong types read as empty
      {"/api/v1/join", R"({"code":")" + big + R"("})", false, 413},
      {"/api/v1/sessions", "not json", true, 400},
      {"/api/v1/sessions", "{}", true, 422},  // no session id
      {"/api/v1/sessions", R"({"session":{"id":7},"activity":"x"})", true, 422},
      {"/api/v1/sessions", SessionPackageJson::Write(FinalPackage()), false, 401},
      {"/api/v1/sessions", std::string(70 * 1024, ' ') + "{}", true, 413},
      {"/api/v1/debug/trace", "{\"session_id\":\"a\"}", false, 400},
      {"/api/v1/debug/trace", "{\"session_id\":\"a\",\"seq\":-1}", false, 400},
      {"/api/v1/debug/trace", "\xff\xfe", false, 400},
  };
  for (const auto& k : cases) {
    const auto r = k.withToken ? c.Post(k.path, Bearer(token), k.body, kJson) : c.Post(k.path, k.body, kJson);
    // A result without a response is false, and dereferencing it would crash, so the test stops
    // here before the status is read.
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, k.status) << k.path << " " << k.body.substr(0, 60);
  }
  // Must run before the package with extra fields is posted below, since that one is accepted.
  EXPECT_TRUE(server.store().Runs(classId, 1, nullptr).empty());

  // Beyond the overall limit the server refuses the body before reading it whole.
  const auto huge = c.Post("/api/v1/debug/trace", std::string(5 * 1024 * 1024, '{'), kJson);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  // Unknown fields are ignored.
  SessionPackage p = FinalPackage();
  std::string withExtra = SessionPackageJson::Write(p);
  // Position 1 is just after the opening brace. The inserted text ends in a comma, so the written
  // package must start with "{" and have at least one field.
  withExtra.insert(1, R"("extra":{"deep":[1,2,{"x":null}]},)");
  const auto extra = c.Post("/api/v1/sessions", Bearer(token), withExtra, kJson);
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->status, 200) << extra->body;
}

TEST_F(ServerTest, SqlMetacharactersAndMarkupInTextsAreKeptAsTheyAre) {
  const std::string evil = "Robert'); DROP TABLE participants;-- <b>\"&amp;</b>";
  const JoinResult r = JoinAndKeep("MP4R", evil);
  ASSERT_TRUE(r.ok) << r.message;
  // The cut falls right after "<b>", so the quote, the semicolons and the whole DROP TABLE part
  // are still in the name that gets stored.
  EXPECT_EQ(r.data.accepted_username, evil.substr(0, 40)) << "names are cut at 40 characters";
  SessionPackage p = FinalPackage();
  p.session.story_id = "x' OR '1'='1";
  ASSERT_TRUE(Post(p).ok);
  // Spliced into a query, this text could match rows through its OR 1=1. Taken as a plain value it
  // names nothing, so the answer is not ok.
  EXPECT_FALSE(QuizSet("' OR 1=1 --", 0).ok);

  const auto rows = server.store().Leaderboard(classId, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].username, evil.substr(0, 40));
  const auto runs = server.store().Runs(classId, rows[0].participantId, nullptr);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].storyId, "x' OR '1'='1");
  ASSERT_TRUE(Join("MP4R", "Bo").ok) << "the participants table is still there";
}

TEST_F(ServerTest, ControlCharactersLeaveNamesAndAnEmptyNameIsElev) {
  struct Case {
    // The literal is split after \x01 because a hexadecimal escape takes in every hex digit that
    // follows, and "d" and "a" are such digits.
    std::string typed, kept;
  } cases[] = {{"", "Elev"}, {"   ", "Elev"}, {"I\x01" "da\x7f", "Ida"}, {"Æble Øster Åsa", "Æble Øster Åsa"}};
  for (const auto& c : cases) {
    const JoinResult r = Join("MP4R", c.typed);
    ASSERT_TRUE(r.ok);
    // Only the start is compared, because two rows come out as "Elev" in the same class and the
    // accepted name may be longer. Sizes are in bytes on both sides, so the Danish letters compare
    // correctly.
    EXPECT_EQ(r.data.accepted_username.substr(0, c.kept.size()), c.kept) << c.typed;
  }
}

// Runs the same fixture with join limits small enough to reach in a handful of requests; the other
// options stay at their defaults.
class LimitedServerTest : public ServerTest {
 protected:
  // Static because it is called to build the argument for the base constructor, before any part of
  // the object exists.
  static server::ServiceOptions Limited() {
    auto o = RunningServer::Defaults();
    o.joinLimits.failuresPerAddress = 3;
    o.joinLimits.attemptsPerCode = 4;
    return o;
  }
  LimitedServerTest() : ServerTest(Limited()) {}
};

// The three failures use another code, so MP4R has seen no attempts when the right join comes. Its
// refusal can therefore only stem from the limit per address.
TEST_F(LimitedServerTest, TooManyFailedJoinsFromOneAddressAreRefusedEvenWithTheRightCode) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Join("WR0N", "Bo").message, "Koden findes ikke. Tjek den med din lærer.");
  const JoinResult r = Join("MP4R", "Bo");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "For mange forsøg. Vent et øjeblik.");
}

// The four joins succeed and add no failures for the address, so the fifth is refused by the limit
// per code. The join on a fresh code from the same address confirms it.
TEST_F(LimitedServerTest, TooManyJoinsOnOneCodeAreRefused) {
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Join("MP4R", "Elev").ok) << i;
  EXPECT_EQ(Join("MP4R", "Elev").message, "For mange forsøg. Vent et øjeblik.");
  ASSERT_TRUE(MakeClass("TX8N", "5.b"));
  EXPECT_TRUE(Join("TX8N", "Bo").ok) << "another code is not limited";
}

// Eight pupils send 25 posts each, 200 in all, and every one must get 200, repeats included. Only
// 20 ids per pupil differ, so 160 runs and the points of 160 packages may be counted.
TEST_F(ServerTest, ManyPostsAtOnceAreAllAnsweredStoredAndCountedOnce) {
  constexpr int kPupils = 8, kPosts = 25;
  std::vector<std::string> tokens;
  for (int i = 0; i < kPupils; ++i) {
    auto c = Raw();
    tokens.push_back(TokenOf(c.Post("/api/v1/join", R"({"code":"mp4r","username":"E"})", kJson)));
    ASSERT_FALSE(tokens.back().empty());
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while the threads run; the rest is
  // shared by reference and outlives them, as they are joined below.
  for (int t = 0; t < kPupils; ++t)
    threads.emplace_back([&, t] {
      auto c = Raw();
      for (int i = 0; i < kPosts; ++i) {
        char id[40];
        // The pupil's number fills the first group, so ids never clash between pupils. Pupil 3 at
        // i = 21 sends 00000003-0000-4000-8000-000000000001, the same as at i = 1. The text is 36
        // characters plus the terminator, which fits in 40.
        std::snprintf(id, sizeof id, "%08d-0000-4000-8000-%012d", t, i % 20);  // 5 of 25 repeat a final
        const auto r = c.Post("/api/v1/sessions", Bearer(tokens[static_cast<std::size_t>(t)]),
                              SessionPackageJson::Write(FinalPackage(id)), kJson);
        if (r && r->status == 200) ++answered;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(answered, kPupils * kPosts);
  const auto rows = server.store().Leaderboard(classId, nullptr);
  int runs = 0, points = 0;
  // Summed over all rows, so the totals hold however the pupils, who all typed the same name, are
  // listed.
  for (const auto& r : rows) runs += r.runs, points += r.points;
  EXPECT_EQ(runs, kPupils * 20);
  EXPECT_EQ(points, kPupils * 20 * kFinalPackagePoints);
}

// The second, identical batch is answered with 200 like the first, so a sender that missed the
// answer can simply send it again.
TEST_F(ServerTest, TraceBatchesAreKeptOncePerSessionAndSequence) {
  auto c = Raw();
  const std::string batch = R"({"session_id":"5f0c3a1e","seq":1,"final":false,"samples":[],"events":[]})";
  for (int i = 0; i < 2; ++i) {
    const auto r = c.Post("/api/v1/debug/trace", batch, kJson);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  const auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, R"({"status":"ok"})");
}

// The post starts at once but holds back its body for 300 ms, and the stop comes after about 100
// ms. The request must still be answered with 200 and its run must be in the database.
TEST_F(ServerTest, StoppingAnswersTheRequestInFlightFirst) {
  ASSERT_TRUE(JoinAndKeep().ok);
  const std::string token = SaveGameManager::Instance().savedData.savedClassData.participantToken;
  // A post whose body arrives slowly is in flight when the stop comes.
  std::atomic<int> status{0};
  auto c = Raw();  // made here: the server's port is not read beside its stop
  std::thread slow([&] {
    const std::string body = SessionPackageJson::Write(FinalPackage());
    const auto r = c.Post(
        "/api/v1/sessions", Bearer(token), body.size(),
        [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // The client calls this until the whole length is sent: at offset 0 it waits and sends
          // 10 bytes, at offset 10 it sends the rest.
          std::this_thread::sleep_for(std::chrono::milliseconds(offset == 0 ? 300 : 0));
          sink.write(body.data() + offset, offset == 0 ? 10 : body.size() - offset);
          return true;
        },
        kJson);
    // -1 means that no response came at all, which tells a dropped connection from an HTTP error.
    status = r ? r->status : -1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.Stop();
  slow.join();
  EXPECT_EQ(status, 200);
  // A new server on the same database shows that the run was written to storage and not just held
  // by the stopped one.
  RunningServer again(server.database(), RunningServer::Defaults());
  const auto rows = again.store().Leaderboard(classId, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].runs, 1);
}

// The whole line is compared as text, so field order and spacing count too. The path ends before
// the "?", and 1.234 ms is written as 1.23.
TEST(AccessLogTest, ALineIsOneJsonObjectWithoutTheQuery) {
  const std::string line = server::AccessLog::Line("GET", "/api/v1/quiz-sets?story_id=x&token=secret", 204, 1.234,
                                                   "127.0.0.1", "2026-10-12T08:00:00Z");
  EXPECT_EQ(line, R"({"at":"2026-10-12T08:00:00Z","method":"GET","path":"/api/v1/quiz-sets","status":204,)"
                  R"("ms":1.23,"addr":"127.0.0.1"})");
  // With exceptions turned off, text that is not JSON gives a discarded value to check. The stray
  // byte 0xff comes back as the character U+00FF.
  const auto j = nlohmann::json::parse(server::AccessLog::Line("POST", "/a\"b\\c\n\xff", 400, 0, "::1", "t"), nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << "quotes, backslashes, control and stray bytes are escaped";
  EXPECT_EQ(j["path"], "/a\"b\\c\n\u00ff");
}

// Lines written in a burst and then nothing: all of them reach the reader without a later
// line or the end pushing them out.
TEST(AccessLogTest, TheLastLinesOfABurstShowWithoutWaitingForMore) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A stream on a pipe is normally fully buffered, so short lines stay in the program until
  // something flushes them.
  std::FILE* out = ::fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  std::string got;
  {
    // The reading happens while the log is still alive, so neither its destructor nor closing the
    // stream can be what delivers the lines.
    server::AccessLog log(out);
    for (int i = 0; i < 3; ++i) log.Write("GET", "/health", 200, 0.1, "127.0.0.1");
    pollfd p{fds[0], POLLIN, 0};
    char buf[4096];
    // One read may return part of a line or several, so newlines are counted. Five seconds without
    // data ends the loop, and the count below then fails instead of hanging.
    while (std::count(got.begin(), got.end(), '\n') < 3 && ::poll(&p, 1, 5000) == 1) {
      const auto n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Closed after the log that writes to it is gone. This also closes fds[1], which leaves only the
  // reading end to close by hand.
  std::fclose(out);
  ::close(fds[0]);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 3) << got;
}
