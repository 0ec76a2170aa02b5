// The server API against a real server on the loopback address: what each request puts on
// the wire, byte for byte, and how every answer and transport failure becomes a result
// record, a log line, or nothing in the log when a body could hold the participant token.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using platform::HttpService;
using platform::LogLevel;
using qor::test::LoopbackHttpServer;
using qor::test::PumpFramesUntil;
using Answer = LoopbackHttpServer::Answer;

namespace {

constexpr const char* kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

Answer Reply(int status, std::string body = {}) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "application/json";
  return a;
}

SessionPackage Package() {
  SessionPackage p;
  p.session = {"5f0c3a1e-8b2d-4c6f-9a7e-1d2b3c4d5e6f", "2026-10-12T08:00:00Z", "2026-10-12T08:20:00Z", "1807", true,
               "medium", SessionBlock::Final, 2};
  p.activity = {2345.6f, 3100, 1200, 2};
  p.challenges = {{"SpeedUp", true}, {"Choice", false}};
  p.quiz = {7, 10};
  p.score = {1523.5f, 1.35f, 2057};
  p.client = {"1.4.0", "Debian 12", "wifi"};
  return p;
}

// What one call of an operation gave: every onDone call's result and the log.
template <class R>
struct Outcome {
  std::vector<R> results;
  const R& result() const { return results.front(); }
};

class HttpQorApiTest : public ::testing::Test {
 protected:
  explicit HttpQorApiTest(bool tls = false, bool trustTestCa = true) : server(tls) {
    HttpService::Settings settings;
    if (tls && trustTestCa) settings.extraCaFile = qor::test::TestCertificates::Get().caFile;
    http = &world->services().Emplace<HttpService>(std::move(settings), &world->log());
    world->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    UseApi(HttpQorApi::ForServer(server.BaseUrl()));
  }

  void UseApi(HttpQorApi::Settings settings) { ClassSession::SetApi(std::make_unique<HttpQorApi>(std::move(settings))); }

  void Join(const std::string& code = "mp4r", const std::string& name = "Ida") {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.code = code;
    d.participantToken = kToken;
    d.username = name;
    d.className = "7.a";
  }

  template <class R, class Start>
  Outcome<R> Run(Start start) {
    Outcome<R> out;
    world->scheduler().Start(start([&out](const R& r) { out.results.push_back(r); }));
    EXPECT_TRUE(PumpFramesUntil(*world, [&] { return !out.results.empty(); }, 20));
    world->RunFrames(3);
    EXPECT_EQ(out.results.size(), 1u) << "onDone is called exactly once";
    if (out.results.empty()) out.results.emplace_back();
    return out;
  }
  Outcome<JoinResult> RunJoin(const std::string& code = "MP4R", const std::string& name = "Ida") {
    return Run<JoinResult>([&](JoinDone d) { return ClassSession::Api().Join(code, name, std::move(d)); });
  }
  Outcome<QuizSetResult> RunQuizSet(const std::string& story = "1807", int have = 1) {
    return Run<QuizSetResult>([&](QuizSetDone d) { return ClassSession::Api().GetQuizSet(story, have, std::move(d)); });
  }
  Outcome<SessionResult> RunSession(std::optional<SessionPackage> p = Package()) {
    return Run<SessionResult>([&](SessionDone d) { return ClassSession::Api().PostSession(p, std::move(d)); });
  }

  std::vector<std::string> QorLines() const {
    std::vector<std::string> lines;
    for (const auto& m : world.logs)
      if (m.text.rfind("[QOR]", 0) == 0) lines.push_back(m.text);
    return lines;
  }
  bool LogHolds(const std::string& text) const {
    for (const auto& m : world.logs)
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }

  LoopbackHttpServer server;  // outlives the world
  qor::test::TestWorld world;
  HttpService* http = nullptr;
};

std::set<std::string> HeaderNames(const LoopbackHttpServer::Request& r) {
  std::set<std::string> names;
  for (const auto& h : r.headers) names.insert(h.first);
  return names;
}

// --- The wire --------------------------------------------------------------------------------

TEST_F(HttpQorApiTest, JoinPostsTheTrimmedLowerCaseCodeAndTrimmedNameWithoutAuthorization) {
  Join();  // even a pupil who is already in a class sends no token with a join
  server.Script("/api/v1/join", Reply(200, R"({"class":{"name":"7.a","school":"S"}})"));

  RunJoin("  CD-X  ", " \tIda  Marie ");

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/v1/join");
  EXPECT_EQ(seen[0].query, "");
  EXPECT_EQ(seen[0].body, R"({"code":"cd-x","username":"Ida  Marie"})");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Qorvana/1.0 (+https://qorvana.dk)");
  EXPECT_EQ(seen[0].Header("Content-Length"), "39");
  EXPECT_EQ(HeaderNames(seen[0]), (std::set<std::string>{"Content-Length", "Content-Type", "Host", "User-Agent"}));
}

TEST_F(HttpQorApiTest, QuizSetGetsTheEscapedStoryAndVersionWithTheBearerToken) {
  Join();
  server.Script("/api/v1/quiz-sets", Reply(204));

  RunQuizSet("hest og køer&x=1/ä~", 3);

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/api/v1/quiz-sets");
  EXPECT_EQ(seen[0].query, "story_id=hest%20og%20k%C3%B8er%26x%3D1%2F%C3%A4~&have_version=3");
  EXPECT_EQ(seen[0].Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(seen[0].Header("User-Agent"), HttpQorApi::UserAgent);
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(HeaderNames(seen[0]), (std::set<std::string>{"Authorization", "Host", "User-Agent"}));
}

TEST_F(HttpQorApiTest, NegativeCachedVersionIsSentInDecimal) {
  server.Script("/api/v1/quiz-sets", Reply(204));
  RunQuizSet("1943", -1);
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].query, "story_id=1943&have_version=-1");
}

TEST_F(HttpQorApiTest, SessionPostsThePackageJsonUnchangedWithTheBearerToken) {
  Join();
  server.Script("/api/v1/sessions", Reply(200, R"({"message":"ok"})"));
  const SessionPackage p = Package();

  RunSession(p);

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/v1/sessions");
  EXPECT_EQ(seen[0].body, SessionPackageJson::Write(p));
  EXPECT_EQ(seen[0].body.substr(0, 55), R"({"session":{"id":"5f0c3a1e-8b2d-4c6f-9a7e-1d2b3c4d5e6f")");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(seen[0].Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(seen[0].Header("User-Agent"), HttpQorApi::UserAgent);
  EXPECT_EQ(HeaderNames(seen[0]),
            (std::set<std::string>{"Authorization", "Content-Length", "Content-Type", "Host", "User-Agent"}));
}

TEST_F(HttpQorApiTest, TheBearerTokenIsTheOneTheSaveGameKeepsInTheCredentialStore) {
  {
    auto& manager = SaveGameManager::Instance();
    manager.savedData.savedClassData = {true, "mp4r", 4711, "fromthestore0000000000000000beef", "Ida", "7.a", "S", "E"};
    ASSERT_TRUE(manager.Save());
    const std::string xml = world.settings->GetString(SaveGameManager::SaveKey, "");
    EXPECT_EQ(xml.find("fromthestore"), std::string::npos) << "the saved record holds no token";
    manager.savedData = {};
    SaveGameManager::LoadGame();
  }
  EXPECT_EQ(ClassSession::ParticipantToken(), "fromthestore0000000000000000beef");
  server.Script("/api/v1/sessions", Reply(200, "{}"));
  RunSession();
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer fromthestore0000000000000000beef");
}

TEST_F(HttpQorApiTest, NotJoinedSendsNoTokenText) {
  auto& d = SaveGameManager::Instance().savedData.savedClassData;
  d.participantToken = kToken;  // a leftover of a class the pupil left
  d.joined = false;
  EXPECT_EQ(ClassSession::ParticipantToken(), "");
  server.Script("/api/v1/sessions", Reply(401));
  RunSession();
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization").find(kToken), std::string::npos);
}

TEST_F(HttpQorApiTest, DefaultSettingsAreTheLiveServerWithTwelveSecondTimeout) {
  const HttpQorApi api;
  EXPECT_EQ(api.settings().baseUrl, "https://konkurrence.qorvana.dk/api/v1");
  EXPECT_EQ(api.settings().timeoutSeconds, 12);
  EXPECT_EQ(HttpQorApi::ForServer("http://127.0.0.1:8080/").baseUrl, "http://127.0.0.1:8080/api/v1");
  EXPECT_EQ(HttpQorApi::ForServer(" http://h:1 ").baseUrl, "http://h:1/api/v1");
  EXPECT_EQ(std::string(HttpQorApi::UserAgent), std::string("Qorvana/1.0 (+") + HttpQorApi::ProductPage + ")");
}

// --- Outcomes: every row of the three tables --------------------------------------------------

enum class Op { Join, QuizSet, Session };

struct Row {
  const char* name;
  Op op;
  Answer answer;
  bool ok;
  std::string message;
  bool retryable = false;    // session posts
  bool notModified = false;  // quiz sets
  std::string log = {};      // the one "[QOR]" line expected; empty for none
};

const std::string kBigBody(5 * 1024 * 1024, 'x');  // over the service's 4 MiB limit

std::vector<Row> OutcomeRows() {
  const std::string set1 = R"({"story_id":"1943","version":4,"questions":[{"id":"q","text":"t","answers":[]}]})";
  Answer redirect = Reply(302);
  redirect.headers = {{"Location", "https://elsewhere.test/api/v1/x"}};
  Answer chunkedBig = Reply(200, kBigBody);
  chunkedBig.chunked = true;
  return {
      // Join
      {"join 401", Op::Join, Reply(401), false, "Du er ikke logget på klassen længere. Tast koden igen."},
      {"join 404", Op::Join, Reply(404, "nope"), false, "Koden findes ikke. Tjek den med din lærer."},
      {"join 410", Op::Join, Reply(410), false, "Konkurrencen er slut for den klasse."},
      {"join 429", Op::Join, Reply(429), false, "For mange forsøg. Vent et øjeblik."},
      {"join 200 with class", Op::Join, Reply(200, R"({"participant_id":5,"class":{"name":"7.a"}})"), true, ""},
      {"join 201 with class", Op::Join, Reply(201, R"({"class":{}})"), true, ""},
      {"join 200 {}", Op::Join, Reply(200, "{}"), false, "Uventet svar fra serveren."},
      {"join 200 empty", Op::Join, Reply(200), false, "Uventet svar fra serveren.", false, false,
       "[QOR] Could not read the answer: empty body"},
      {"join 200 not JSON", Op::Join, Reply(200, "<html>hi</html>"), false, "Uventet svar fra serveren.", false, false,
       "[QOR] Could not read the answer: not JSON (syntax error at byte 1 of 15)"},
      {"join 500", Op::Join, Reply(500, "boom"), false, "Noget gik galt. Prøv igen.", false, false,
       "[QOR] /join answered 500: [4 bytes withheld]"},
      {"join 503 no body", Op::Join, Reply(503), false, "Noget gik galt. Prøv igen.", false, false,
       "[QOR] /join answered 503: "},
      {"join 400", Op::Join, Reply(400, "{}"), false, "Noget gik galt. Prøv igen.", false, false,
       "[QOR] /join answered 400: [2 bytes withheld]"},
      {"join 302", Op::Join, redirect, false, "Noget gik galt. Prøv igen.", false, false, "[QOR] /join answered 302: "},
      {"join too large", Op::Join, Reply(200, kBigBody), false, "Ingen forbindelse. Prøv igen om lidt."},
      // Quiz set
      {"quiz 204", Op::QuizSet, Reply(204), true, "", false, true},
      {"quiz 304", Op::QuizSet, Reply(304), false, "server answered 304", false, false,
       "[QOR] /quiz-sets answered 304: "},
      {"quiz 200 one question", Op::QuizSet, Reply(200, set1), true, ""},
      {"quiz 200 no questions", Op::QuizSet, Reply(200, R"({"version":4,"questions":[]})"), false, "empty set"},
      {"quiz 200 missing questions", Op::QuizSet, Reply(200, R"({"story_id":"1807"})"), false, "empty set"},
      {"quiz 200 not JSON", Op::QuizSet, Reply(200, "oops"), false, "empty set", false, false,
       "[QOR] Could not read the quiz set: not JSON (syntax error at byte 1 of 4)"},
      {"quiz 404", Op::QuizSet, Reply(404, "no set"), false, "server answered 404", false, false,
       "[QOR] /quiz-sets answered 404: no set"},
      {"quiz 500 no body", Op::QuizSet, Reply(500), false, "server answered 500", false, false,
       "[QOR] /quiz-sets answered 500: "},
      {"quiz 302", Op::QuizSet, redirect, false, "server answered 302", false, false,
       "[QOR] /quiz-sets answered 302: "},
      {"quiz too large", Op::QuizSet, chunkedBig, false, "no connection"},
      // Session post
      {"session 401", Op::Session, Reply(401, "expired"), false, "Du er ikke logget på klassen længere. Tast koden igen."},
      {"session 422", Op::Session, Reply(422, R"({"error":"speed"})"), false, "Resultatet kunne ikke godkendes.", false,
       false, R"([QOR] /sessions rejected the package: {"error":"speed"})"},
      {"session 422 no body", Op::Session, Reply(422), false, "Resultatet kunne ikke godkendes.", false, false,
       "[QOR] /sessions rejected the package: "},
      {"session 500", Op::Session, Reply(500, "down"), false, "Serveren svarede ikke rigtigt. Prøver igen senere.", true,
       false, "[QOR] /sessions answered 500: down"},
      {"session 400", Op::Session, Reply(400), false, "Serveren svarede ikke rigtigt. Prøver igen senere.", true, false,
       "[QOR] /sessions answered 400: "},
      {"session 302", Op::Session, redirect, false, "Serveren svarede ikke rigtigt. Prøver igen senere.", true, false,
       "[QOR] /sessions answered 302: "},
      {"session 200 accepted", Op::Session, Reply(200, R"({"accepted":true,"message":"Flot"})"), true, ""},
      {"session 200 not accepted", Op::Session, Reply(200, R"({"accepted":false})"), true, ""},
      {"session 200 missing fields", Op::Session, Reply(200, "{}"), true, ""},
      {"session 200 empty", Op::Session, Reply(200), false, "Uventet svar fra serveren."},
      {"session 204", Op::Session, Reply(204), false, "Uventet svar fra serveren."},
      {"session 200 not JSON", Op::Session, Reply(200, "[]"), false, "Uventet svar fra serveren.", false, false,
       "[QOR] Could not read the sessions answer: not a JSON object but array"},
      {"session 200 html", Op::Session, Reply(200, "<p>ok</p>"), false, "Uventet svar fra serveren.", false, false,
       "[QOR] Could not read the sessions answer: not JSON (syntax error at byte 1 of 9)"},
  };
}

TEST_F(HttpQorApiTest, EveryAnswerMapsToItsResultAndLogLine) {
  Join();
  for (const Row& row : OutcomeRows()) {
    SCOPED_TRACE(row.name);
    world.logs.clear();
    const char* path = row.op == Op::Join ? "/api/v1/join" : row.op == Op::QuizSet ? "/api/v1/quiz-sets" : "/api/v1/sessions";
    server.ScriptOnce(path, row.answer);
    bool ok = false, retryable = false, notModified = false;
    std::string message;
    switch (row.op) {
      case Op::Join: {
        const auto r = RunJoin().result();
        ok = r.ok, message = r.message;
        if (r.ok) {
          EXPECT_TRUE(r.data.classInfo);
        }
        break;
      }
      case Op::QuizSet: {
        const auto r = RunQuizSet().result();
        ok = r.ok, message = r.message, notModified = r.notModified;
        if (r.ok && !r.notModified) {
          EXPECT_FALSE(r.data.questions.empty());
        }
        break;
      }
      case Op::Session: {
        const auto r = RunSession().result();
        ok = r.ok, message = r.message, retryable = r.retryable;
        break;
      }
    }
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(retryable, row.retryable);
    EXPECT_EQ(notModified, row.notModified);
    const auto lines = QorLines();
    if (row.log.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], row.log);
    }
  }
}

TEST_F(HttpQorApiTest, SuccessfulAnswersKeepTheirFields) {
  server.Script("/api/v1/join",
                Reply(200, R"({"participant_id":77,"participant_token":"abc","accepted_username":"Ida B","extra":1,)"
                           R"("class":{"name":"7.a","school":"Kløverdalskolen"},"event":{"name":"Uge 42","ends_at":"z"}})"));
  const auto join = RunJoin().result();
  ASSERT_TRUE(join.ok);
  EXPECT_EQ(join.data, (ClassJoinResponse{77, "abc", "Ida B", ClassInfo{"7.a", "Kløverdalskolen"}, EventInfo{"Uge 42", "z"}}));

  server.Script("/api/v1/quiz-sets", Reply(200, R"({"version":3,"questions":[{"id":"q1"}]})"));
  const auto set = RunQuizSet("1943", 2).result();
  ASSERT_TRUE(set.ok);
  EXPECT_EQ(set.data.story_id, "1943") << "a set without story_id gets the requested one";
  EXPECT_EQ(set.data.version, 3);

  server.Script("/api/v1/quiz-sets", Reply(200, R"({"story_id":"other","questions":[{"id":"q1"}]})"));
  EXPECT_EQ(RunQuizSet("1943", 2).result().data.story_id, "other");

  server.Script("/api/v1/sessions", Reply(200, R"({"session_id":"s9","accepted":false,"points":12,"message":"Tak"})"));
  const auto session = RunSession().result();
  ASSERT_TRUE(session.ok);
  EXPECT_EQ(session.data, (SessionResponse{"s9", false, 12, "Tak"}));
}

// --- Transport failures ---------------------------------------------------------------------

TEST_F(HttpQorApiTest, NobodyListeningIsNoConnectionForEveryRequest) {
  UseApi(HttpQorApi::ForServer("http://127.0.0.1:" + std::to_string(test::ClosedPort())));
  EXPECT_EQ(RunJoin().result().message, "Ingen forbindelse. Prøv igen om lidt.");
  EXPECT_TRUE(QorLines().empty());
  EXPECT_EQ(RunQuizSet().result().message, "no connection");
  EXPECT_TRUE(QorLines().empty());

  const auto session = RunSession().result();
  EXPECT_FALSE(session.ok);
  EXPECT_TRUE(session.retryable);
  EXPECT_EQ(session.message, "Ingen forbindelse. Resultatet sendes, når der er net igen.");
  const auto lines = QorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[QOR] /sessions failed via wifi: ", 0), 0u) << lines[0];
  EXPECT_GT(lines[0].size(), std::string("[QOR] /sessions failed via wifi: ").size()) << "the transfer's error text";
}

TEST_F(HttpQorApiTest, AnAnswerOfSeveralMegabytesIsNotTakenAndTheSessionStaysRetryable) {
  Answer big = Reply(200, kBigBody);
  big.chunked = true;  // no length announced: the service has to count
  server.Script("/api/v1/sessions", big);
  const auto session = RunSession().result();
  EXPECT_FALSE(session.ok);
  EXPECT_TRUE(session.retryable);
  const auto lines = QorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[QOR] /sessions failed via wifi: ", 0), 0u) << lines[0];
  EXPECT_LT(lines[0].size(), 300u) << "the body is not in the line";
}

TEST_F(HttpQorApiTest, OfflineIsNoConnectionAndTheLogNamesTheNetwork) {
  world->services().Find<platform::DeviceInfo>()->networkReachable = false;
  http->SetOffline(true);
  const auto session = RunSession().result();
  EXPECT_TRUE(session.retryable);
  EXPECT_EQ(server.RequestCount(), 0u);
  const auto lines = QorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[QOR] /sessions failed via ingen: ", 0), 0u) << lines[0];
  EXPECT_FALSE(RunJoin().result().ok);
}

TEST_F(HttpQorApiTest, ATimeOutIsATransportFailureAndTheSessionStaysRetryable) {
  auto settings = HttpQorApi::ForServer(server.BaseUrl());
  settings.timeoutSeconds = 0.3;
  UseApi(settings);
  Answer slow = Reply(200, R"({"class":{}})");
  slow.delaySeconds = 3;
  server.Script("/api/v1/join", slow);
  server.Script("/api/v1/sessions", slow);
  EXPECT_EQ(RunJoin().result().message, "Ingen forbindelse. Prøv igen om lidt.");
  const auto session = RunSession().result();
  EXPECT_TRUE(session.retryable);
  EXPECT_EQ(session.message, "Ingen forbindelse. Resultatet sendes, når der er net igen.");
}

class HttpQorApiTlsTest : public HttpQorApiTest {
 protected:
  HttpQorApiTlsTest() : HttpQorApiTest(true, true) {}
};

class HttpQorApiUntrustedTlsTest : public HttpQorApiTest {
 protected:
  HttpQorApiUntrustedTlsTest() : HttpQorApiTest(true, false) {}
};

TEST_F(HttpQorApiTlsTest, AServerWithATrustedCertificateAnswers) {
  server.Script("/api/v1/sessions", Reply(200, R"({"accepted":true})"));
  EXPECT_TRUE(RunSession().result().ok);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(HttpQorApiUntrustedTlsTest, ACertificateThatDoesNotVerifyIsNoConnection) {
  server.Script("/api/v1/sessions", Reply(200, R"({"accepted":true})"));
  server.Script("/api/v1/join", Reply(200, R"({"class":{}})"));
  const auto session = RunSession().result();
  EXPECT_FALSE(session.ok);
  EXPECT_TRUE(session.retryable);
  EXPECT_EQ(RunJoin().result().message, "Ingen forbindelse. Prøv igen om lidt.");
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing was sent to the unverified server";
}

// --- The token stays out of the log ----------------------------------------------------------

TEST_F(HttpQorApiTest, AJoinAnswerIsNeverLoggedWhateverItHolds) {
  const std::string secret = "c0ffee00c0ffee00c0ffee00c0ffee00";
  const std::string bodies[] = {
      R"({"participant_token":")" + secret + R"(","class":{"name":"7.a"})",  // cut short
      R"({"participant_token":")" + secret + R"(",)",
      "token=" + secret,
  };
  for (int status : {200, 500, 418}) {
    for (const auto& body : bodies) {
      server.ScriptOnce("/api/v1/join", Reply(status, body));
      EXPECT_FALSE(RunJoin().result().ok);
    }
  }
  EXPECT_GE(QorLines().size(), 6u);
  EXPECT_FALSE(LogHolds(secret));
  EXPECT_FALSE(LogHolds("c0ffee"));
}

TEST_F(HttpQorApiTest, TheSentTokenIsMaskedInLoggedBodies) {
  Join();
  server.ScriptOnce("/api/v1/sessions", Reply(500, std::string("bad header: Bearer ") + kToken + " / " + kToken));
  server.ScriptOnce("/api/v1/sessions", Reply(422, std::string("{\"token\":\"") + kToken + "\"}"));
  server.ScriptOnce("/api/v1/quiz-sets", Reply(403, kToken));
  RunSession();
  RunSession();
  RunQuizSet();
  const auto lines = QorLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[QOR] /sessions answered 500: bad header: Bearer [token] / [token]");
  EXPECT_EQ(lines[1], "[QOR] /sessions rejected the package: {\"token\":\"[token]\"}");
  EXPECT_EQ(lines[2], "[QOR] /quiz-sets answered 403: [token]");
  EXPECT_FALSE(LogHolds(kToken));
}

TEST_F(HttpQorApiTest, LongBodiesAreCutInTheLogAtACharacterBoundary) {
  std::string body(HttpQorApi::kMaxLoggedBodyBytes - 1, 'a');
  body += "ø and more";  // 'ø' straddles the cut
  server.Script("/api/v1/sessions", Reply(503, body));
  RunSession();
  const auto lines = QorLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = "[QOR] /sessions answered 503: ";
  EXPECT_EQ(lines[0], prefix + std::string(HttpQorApi::kMaxLoggedBodyBytes - 1, 'a') + "... (" +
                          std::to_string(body.size()) + " bytes)");
}

// --- Routines --------------------------------------------------------------------------------

TEST_F(HttpQorApiTest, AnAbsentPackageIsRefusedWithoutARequest) {
  const auto r = RunSession(std::nullopt).result();
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.retryable);
  EXPECT_EQ(r.message, "Tom pakke.");
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpQorApiTest, ARequestRunsOnWhenTheApiIsReplacedMeanwhile) {
  Answer slow = Reply(200, R"({"accepted":true})");
  slow.delaySeconds = 0.2;
  server.Script("/api/v1/sessions", slow);
  std::vector<SessionResult> got;
  world->scheduler().Start(ClassSession::Api().PostSession(Package(), [&](const SessionResult& r) { got.push_back(r); }));
  ClassSession::UseStub();  // the HttpQorApi that made the routine is gone now
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return !got.empty(); }));
  world->RunFrames(3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].ok);
}

TEST_F(HttpQorApiTest, ACancelledRoutineCallsNothingAndDropsItsRequest) {
  Answer slow = Reply(200, R"({"accepted":true})");
  slow.delaySeconds = 0.5;
  server.Script("/api/v1/sessions", slow);
  int calls = 0;
  auto handle = world->scheduler().Start(ClassSession::Api().PostSession(Package(), [&](const SessionResult&) { ++calls; }));
  ASSERT_TRUE(PumpFramesUntil(*world, [&] { return server.RequestCount() == 1; }));
  handle.Cancel();
  world->RunFrames(2);
  EXPECT_EQ(http->InFlight(), 0u);
  world->RunSeconds(1);
  EXPECT_EQ(calls, 0);
}

}  // namespace
