#pragma once
// A real qor-server in the test process: its SQLite store on a temporary file, its HTTP service
// on an ephemeral loopback port and a thread of its own, and an app world whose HttpQorApi
// talks to it, so a test goes through the same bytes a phone would send.
//
// The store is reachable directly (store()) for what a teacher would set up; access log lines
// are kept in memory (logLines()) to check what is and is not written.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Secrets.h"
#include "ServerTime.h"
#include "Service.h"
#include "Stores.h"
#include "TestDatabases.h"
#include "platform/net/HttpService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor::test {


// The service and its store, started on construction and stopped (requests answered) on
// destruction.
class RunningServer {
 public:
  explicit RunningServer(std::string database, server::ServiceOptions options = Defaults())
      : database_(std::move(database)) {
    EXPECT_TRUE(server::Secrets::Init());
    logBuffer_ = open_memstream(&logText_, &logSize_);
    log_ = std::make_unique<server::AccessLog>(logBuffer_);
    std::string error;
    store_ = server::OpenStore(database_, [this](const std::string& e) { log_->Note(e); }, &error, kBusyTimeoutMs);
    if (!store_) throw std::runtime_error("store: " + error);
    service_ = std::make_unique<server::Service>(*store_, std::move(options), *log_);
    if (!service_->Bind(&error)) throw std::runtime_error("service: " + error);
    thread_ = std::thread([this] { service_->Run(); });
    while (!service_->running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ~RunningServer() { Stop(); }

  void Stop() {
    if (!service_) return;
    service_->Stop();
    thread_.join();
    service_.reset();
    store_.reset();
    log_.reset();  // flushes into the stream, which must still be open
    std::fclose(logBuffer_);
    logBuffer_ = nullptr;
    finalLog_.assign(logText_, logSize_);
    std::free(logText_);
    logText_ = nullptr;
  }

  // A SQLite file locked from outside is waited for this long before the posts fail.
  static constexpr int kBusyTimeoutMs = 400;

  static server::ServiceOptions Defaults() {
    server::ServiceOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.threads = 16;
    o.secureCookies = false;
    o.keepAliveSeconds = 1;
    return o;
  }

  server::Store& store() { return *store_; }
  int port() const { return service_->port(); }
  std::string BaseUrl() const { return (service_->tls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()); }
  const std::string& database() const { return database_; }

  // Everything written to the access log so far.
  std::string logText() {
    if (!logBuffer_) return finalLog_;
    std::fflush(logBuffer_);
    return std::string(logText_, logSize_);
  }

 private:
  std::string database_;
  char* logText_ = nullptr;
  std::size_t logSize_ = 0;
  std::FILE* logBuffer_ = nullptr;
  std::string finalLog_;
  std::unique_ptr<server::AccessLog> log_;
  std::unique_ptr<server::Store> store_;
  std::unique_ptr<server::Service> service_;
  std::thread thread_;
};


// A plausible final package of a finished chapter: 2345.6 m in 20 minutes, one of two
// challenges won on medium, quiz 7 of 10. Its own score claims 4999 points; the server must
// compute 622 (100 + 234.56 + 1.25 × 25, times 1.7).
inline SessionPackage FinalPackage(const std::string& sessionId = "5f0c3a1e-8b2d-4c6f-9a7e-1d2b3c4d5e6f") {
  SessionPackage p;
  p.session = {sessionId, "2026-10-12T08:00:00Z", "2026-10-12T08:20:00Z", "qor-1807", true, "medium",
               SessionBlock::Final, 2};
  p.activity = {2345.6f, 3100, 1200, 0};
  p.challenges = {{"SpeedUp", true}, {"Choice", false}};
  p.quiz = {7, 10};
  p.score = {4000.0f, 1.7f, 4999};
  p.client = {"1.0", "Android 14", "wifi"};
  return p;
}
constexpr int kFinalPackagePoints = 622;

inline SessionPackage Snapshot(SessionPackage p, float metres) {
  p.session.status = SessionBlock::InProgress;
  p.session.chapter_completed = false;
  p.activity.distance_m = metres;
  p.quiz = {0, 0};
  return p;
}

// A server, a teacher with an open class "MP4R" and a phone (an app world) pointed at it.
class ServerTest : public ::testing::Test {
 protected:
  // `trustedCa`: a CA file the phone trusts besides the system's (for a server with TLS).
  explicit ServerTest(server::ServiceOptions options = RunningServer::Defaults(), std::string trustedCa = {})
      : server(db.location, std::move(options)) {
    platform::HttpService::Settings phone;
    phone.extraCaFile = std::move(trustedCa);
    http = &world->services().Emplace<platform::HttpService>(std::move(phone), &world->log());
    world->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    EXPECT_EQ(server.store().AddTeacher("Hansen", "unused-hash"), server::StoreStatus::Ok);
    teacherId = server.store().FindTeacher("Hansen", nullptr)->id;
    classId = MakeClass("MP4R", "7.a")->id;
  }

  void SetUp() override {
    if (db.missingPostgres)
      GTEST_SKIP() << "QOR_SERVER_STORE=postgresql, but PostgreSQL 15 is not installed in " << PostgresCluster::kBin
                   << " (scripts/deps installs it)";
  }

  std::optional<server::ClassRecord> MakeClass(const std::string& code, const std::string& name) {
    return server.store().CreateClass(teacherId, {name, "Kløverdalskolen", "Løbeugen", "2099-10-19T21:59:59Z"}, code,
                                      {}, server::NowMs(), nullptr);
  }

  template <class R, class Start>
  R Run(Start start) {
    std::vector<R> results;
    world->scheduler().Start(start([&results](const R& r) { results.push_back(r); }));
    EXPECT_TRUE(PumpFramesUntil(*world, [&] { return !results.empty(); }, 20));
    world->RunFrames(2);
    EXPECT_EQ(results.size(), 1u) << "onDone is called exactly once";
    if (results.empty()) results.emplace_back();
    return results.front();
  }
  JoinResult Join(const std::string& code = "MP4R", const std::string& name = "Ida") {
    return Run<JoinResult>([&](JoinDone d) { return ClassSession::Api().Join(code, name, std::move(d)); });
  }
  // Joins and keeps the membership on the phone, as the class menu does.
  JoinResult JoinAndKeep(const std::string& code = "MP4R", const std::string& name = "Ida") {
    JoinResult r = Join(code, name);
    if (r.ok) UseToken(r.data.participant_token);
    return r;
  }
  void UseToken(const std::string& token) {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.participantToken = token;
  }
  QuizSetResult QuizSet(const std::string& story, int have) {
    return Run<QuizSetResult>([&](QuizSetDone d) { return ClassSession::Api().GetQuizSet(story, have, std::move(d)); });
  }
  SessionResult Post(const SessionPackage& p) {
    return Run<SessionResult>([&](SessionDone d) { return ClassSession::Api().PostSession(p, std::move(d)); });
  }

  // A raw client on the server, for what the app never sends.
  httplib::Client Raw() {
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
  }

  TestDatabase db;
  RunningServer server;
  TestWorld world;  // goes first: the phone's connections close before the server stops
  platform::HttpService* http = nullptr;
  std::int64_t teacherId = 0;
  std::int64_t classId = 0;
};

}  // namespace qor::test
