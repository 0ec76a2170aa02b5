// qor-server-load: the server's own load generator against loopback.
//
//   qor-server-load bench --db FILE|URL [--connections 100] [--seconds 10]
//       the bare baseline (BareIngest) and the real server, one after the other in one run, on
//       the same database, with the same posts; prints posts/s, p50/p99 and the ratio.
//   qor-server-load kill --server BIN --db FILE|URL [--kills 50]
//       runs qor-server as a child under load and kills it with SIGKILL at random moments;
//       posts that got no answer are sent again after the restart (as the phone's queue
//       does); at the end every post answered 2xx must be stored, each once.
//   qor-server-load board --db FILE|URL [--pupils 30] [--runs 10000]
//       the leaderboard page of a class with that many pupils and final runs: render times.
#include <CLI/CLI.hpp>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "AccessLog.h"
#include "BareIngest.h"
#include "Secrets.h"
#include "ServerTime.h"
#include "Service.h"
#include "Stores.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using namespace qor::server;
using qor::server::load::BareIngest;
using Clock = std::chrono::steady_clock;

namespace {

// The top 16 bits of `n` go in the first group, the lower 48 in the last: (3 << 48) | 5 gives
// 00000003-0000-4000-8000-000000000005. Different numbers therefore give different ids. The text
// is 36 characters, which fits the buffer with its NUL.
std::string SessionId(std::uint64_t n) {
  char id[40];
  std::snprintf(id, sizeof id, "%08llx-0000-4000-8000-%012llx", static_cast<unsigned long long>(n >> 48),
                static_cast<unsigned long long>(n & 0xFFFFFFFFFFFFULL));
  return id;
}

// Every package is the same but for its id, so that each post costs the server the same work and
// is worth the same points. The 622 in the score must stay equal to kPackagePoints.
std::string PackageBody(const std::string& id) {
  SessionPackage p;
  p.session = {id, "2026-10-12T08:00:00Z", "2026-10-12T08:20:00Z", "qor-1807", true, "medium", "final", 2};
  p.activity = {2345.6f, 3100, 1200, 0};
  p.challenges = {{"SpeedUp", true}, {"Choice", false}};
  p.quiz = {7, 10};
  p.score = {365.81f, 1.7f, 622};
  p.client = {"1.0", "Android 14", "wifi"};
  return SessionPackageJson::Write(p);
}
// Kill multiplies this by the number of answered posts: 1000 of them must give 622000 points on
// the leaderboard.
constexpr int kPackagePoints = 622;

// The outcome of one or more slices of load. Slices are joined with Add, then Finish is called
// once; until then the percentiles are 0.
struct Figures {
  double seconds = 0;
  std::size_t ok = 0, failed = 0;
  double p50 = 0, p99 = 0, max = 0;
  std::vector<double> latencies;  // ms of every post answered 200, sorted once Finish ran
  // Counts only the posts that were answered 200.
  double PerSecond() const { return seconds > 0 ? static_cast<double>(ok) / seconds : 0; }
  // Takes over the raw latencies instead of combining percentiles, since the p99 of several slices
  // cannot be worked out from the p99 of each.
  void Add(const Figures& more) {
    seconds += more.seconds;
    ok += more.ok;
    failed += more.failed;
    latencies.insert(latencies.end(), more.latencies.begin(), more.latencies.end());
  }
  // With 200 sorted values, p50 is the one at index 100 and p99 the one at index 198. Without any,
  // all three stay 0.
  void Finish() {
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    p50 = latencies[latencies.size() / 2];
    p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    max = latencies.back();
  }
};

void Print(const char* what, const Figures& f) {
  std::printf("%-28s %9.0f posts/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  (%zu ok, %zu failed, %.1f s)\n", what,
              f.PerSecond(), f.p50, f.p99, f.max, f.ok, f.failed, f.seconds);
}

// `connections` keep-alive clients post unique final packages for `seconds` after a warm-up
// second; tokens[i] is the bearer token of connection i (empty: none). `round` keeps the
// session ids of one round apart from those of the others.
Figures Drive(int port, const std::vector<std::string>& tokens, double seconds, std::uint64_t round = 0) {
  // The connection's index is put in above bit 48 and the round above bit 32, so connection 3 in
  // round 2 posts (3 << 48) | (2 << 32) + 1 and up. A repeated id would be measured as a repeat,
  // not as a new run.
  std::atomic<std::uint64_t> next{(round << 32) + 1};
  std::atomic<bool> measuring{false}, stop{false};
  std::mutex m;
  std::vector<double> all;
  std::size_t failed = 0;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    threads.emplace_back([&, i] {
      // One client per thread, and so one kept-alive connection each.
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      c.set_read_timeout(30);
      httplib::Headers h;
      if (!tokens[i].empty()) h.emplace("Authorization", "Bearer " + tokens[i]);
      std::vector<double> mine;
      std::size_t bad = 0;
      while (!stop) {
        // Built before the clock starts, so that writing the JSON is not counted as latency.
        const std::string body = PackageBody(SessionId((std::uint64_t{i} << 48) | next++));
        const auto t0 = Clock::now();
        const auto r = c.Post("/api/v1/sessions", h, body, "application/json; charset=utf-8");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // An answer counts if it arrives inside the measured window, whenever its post was sent.
        // Those of the warm-up and those after the end are dropped, failures included.
        if (!measuring) continue;
        if (r && r->status == 200)
          mine.push_back(ms);
        else
          ++bad;
      }
      // Each thread hands in its results once, at its end, so the lock does not disturb the
      // measurement.
      std::lock_guard l(m);
      all.insert(all.end(), mine.begin(), mine.end());
      failed += bad;
    });
  // The warm-up: connections are opened and the first posts answered before anything counts.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  measuring = true;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  measuring = false;
  // The time that really passed, as a sleep may last longer than asked; the rate is worked out
  // from this.
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  stop = true;
  // `all` and `failed` are complete only when every thread has ended.
  for (auto& t : threads) t.join();
  Figures f;
  f.seconds = took;
  f.ok = all.size();
  f.failed = failed;
  f.latencies = std::move(all);
  return f;
}

// A teacher, an open class "LOAD" and `pupils` joined through the API; their tokens.
std::vector<std::string> MakeClass(Store& store, int port, int pupils) {
  store.AddTeacher("load", "unused");
  // Looked up by name afterwards, as the class needs the teacher's id. If there is no such
  // teacher, no class is made.
  const auto t = store.FindTeacher("load", nullptr);
  if (t) store.CreateClass(t->id, {"Load", "Skole", "Uge", ""}, "LOAD", {}, NowMs(), nullptr);
  std::vector<std::string> tokens;
  httplib::Client c("127.0.0.1", port);
  for (int i = 0; i < pupils; ++i) {
    const auto r = c.Post("/api/v1/join", R"({"code":"load","username":"Elev"})", "application/json");
    const auto answer = r && r->status == 200 ? QorApiJson::ReadJoinResponse(r->body) : std::nullopt;
    // A failed join leaves an empty token, so that the list keeps one entry per pupil and index i
    // stays connection i. Drive sends such a connection's posts without an Authorization header.
    tokens.push_back(answer ? answer->participant_token : std::string());
  }
  return tokens;
}

// The join limits are raised because all the pupils join with one code from one address,
// 127.0.0.1. Port 0 lets the system choose, so the callers ask the service for its port.
ServiceOptions LoadOptions(int threads) {
  ServiceOptions o;
  o.port = 0;
  o.threads = static_cast<std::size_t>(threads);
  o.joinLimits.attemptsPerCode = 1000000;
  o.joinLimits.failuresPerAddress = 1000000;
  o.secureCookies = false;
  return o;
}

// The bare baseline and qor-server run side by side, each on its own database; the load
// alternates between them in `rounds` slices, so that a shared machine's changing load falls
// on both alike. On SQLite a second bare baseline runs beside them whose WAL is checkpointed
// beside its writer, as qor-server's is: against it the ratio is that of the work per post.
int Bench(const std::string& db, int connections, double seconds, int threads, int rounds) {
  const bool sqlite = !IsPostgresUrl(db);
  // On SQLite each server gets a file of its own. On PostgreSQL both use the database given, where
  // the baseline keeps to its own table, bare_runs.
  const std::string bareDb = sqlite ? db + ".bare" : db;
  std::string error;
  Figures bare, bareCheckpointed, real;
  auto b = BareIngest::Start(bareDb, 0, threads, &error);
  if (!b) return std::fprintf(stderr, "bare: %s\n", error.c_str()), 1;
  std::unique_ptr<BareIngest> bc;
  // Assigns inside the test: on PostgreSQL `bc` stays null, and each later use checks for that.
  if (sqlite && !(bc = BareIngest::Start(db + ".bare-checkpointed", 0, threads, &error, true)))
    return std::fprintf(stderr, "bare: %s\n", error.c_str()), 1;
  auto store = OpenStore(db, {}, &error);
  if (!store) return std::fprintf(stderr, "store: %s\n", error.c_str()), 1;
  // The real server writes its access log to a file, so the cost of logging is part of its
  // figures.
  std::FILE* logFile = std::fopen((std::filesystem::temp_directory_path() / "qor-load-access.log").c_str(), "w");
  {
    // The log and the service live in this inner block so that both are gone before the file is
    // closed.
    AccessLog log(logFile);
    Service service(*store, LoadOptions(threads), log);
    if (!service.Bind(&error)) return std::fprintf(stderr, "service: %s\n", error.c_str()), 1;
    // Run blocks until Stop, so it gets its own thread. Bind has succeeded by then and the port is
    // known.
    std::thread run([&] { service.Run(); });
    while (!service.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto tokens = MakeClass(*store, service.port(), connections);
    // One empty token per connection: the baseline checks none, but Drive starts as many clients
    // as there are entries.
    const std::vector<std::string> anonymous(static_cast<std::size_t>(connections));
    // The seconds are divided by this below, so it must be at least 1. With the defaults, 10
    // seconds in 4 rounds give each server 2.5 seconds at a time.
    rounds = std::max(1, rounds);
    for (int i = 0; i < rounds; ++i) {
      const auto round = static_cast<std::uint64_t>(i);
      // The servers get the same round number and so the same range of ids; they store them apart,
      // so these do not meet.
      bare.Add(Drive(b->port(), anonymous, seconds / rounds, round));
      if (bc) bareCheckpointed.Add(Drive(bc->port(), anonymous, seconds / rounds, round));
      real.Add(Drive(service.port(), tokens, seconds / rounds, round));
    }
    service.Stop();
    run.join();
  }
  if (logFile) std::fclose(logFile);
  b->Stop();
  if (bc) bc->Stop();
  // Once, after the last round, so that the percentiles cover all the slices together.
  bare.Finish();
  bareCheckpointed.Finish();
  real.Finish();
  std::printf("%s, %d connections, %d alternating rounds\n", sqlite ? "SQLite (WAL, synchronous FULL)" : "PostgreSQL",
              connections, rounds);
  // 900 posts/s against a baseline of 1200 gives 75 %. A baseline that answered nothing gives 0
  // instead of a division by zero.
  auto ratio = [&real](const Figures& of) { return of.PerSecond() > 0 ? 100 * real.PerSecond() / of.PerSecond() : 0.0; };
  Print("bare ingest baseline", bare);
  if (bc) Print("bare, checkpointed beside", bareCheckpointed);
  Print("qor-server", real);
  std::printf("ratio real/bare: %.0f %%\n", ratio(bare));
  if (bc) std::printf("ratio real/bare checkpointed beside: %.0f %%\n", ratio(bareCheckpointed));
  return 0;
}

// ---- kill -9 durability ----------------------------------------------------------------------------

pid_t StartServer(const std::string& bin, const std::string& db, int port) {
  // Call this only while no other thread runs: the child of a fork has just the calling thread,
  // and it still builds a string before the exec. If the exec fails, the child ends with code 127.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    ::execl(bin.c_str(), bin.c_str(), "--db", db.c_str(), "--listen", listen.c_str(), "--quiet", "--threads", "128",
            "--join-limit-code", "1000000", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  httplib::Client c("127.0.0.1", port);
  // Asks up to 500 times, 10 ms apart, until the server answers. The pid is returned either way,
  // since the caller needs it to signal and reap the child.
  for (int i = 0; i < 500; ++i) {
    if (const auto r = c.Get("/health"); r && r->status == 200) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

// Takes no lock itself: while client threads run, the caller must hold the mutex that guards the
// lists.
std::size_t Unanswered(const std::vector<std::vector<std::uint64_t>>& pendingOf) {
  std::size_t n = 0;
  for (const auto& p : pendingOf) n += p.size();
  return n;
}

int Kill(const std::string& bin, const std::string& db, int kills, int connections) {
  std::string error;
  {
    // Opened and closed again, so that a database that cannot be opened is reported before a child
    // is started.
    auto store = OpenStore(db, {}, &error);
    if (!store) return std::fprintf(stderr, "store: %s\n", error.c_str()), 1;
  }
  // Between 20000 and 39999, from this process's own number: pid 45678 gives 25678. It stays the
  // same for the whole run, so that the clients find the server again after each restart.
  const int port = 20000 + static_cast<int>(::getpid() % 20000);
  pid_t pid = StartServer(bin, db, port);
  std::vector<std::string> tokens;
  {
    auto store = OpenStore(db, {}, &error);  // a second process on the file: WAL allows it
    tokens = MakeClass(*store, port, connections);
  }
  // A fixed seed, so each run waits the same series of delays before its kills. What the threads
  // are doing at those moments still varies.
  std::mt19937 rng(12345);
  // Guards `next`, `acked`, `pendingOf` and the retry count, which the client threads share.
  std::mutex m;
  // Per pupil, the posts without a 2xx answer yet: a phone sends its queue again under its
  // own token (another pupil's post of the same run would be refused).
  std::vector<std::vector<std::uint64_t>> pendingOf(static_cast<std::size_t>(connections));
  // The ids answered 200, as a set, so that an id counts once however often it was sent.
  std::set<std::uint64_t> acked;
  std::uint64_t next = 1;
  std::size_t answeredAfterRetry = 0, lost = 0;
  // One round more than there are kills: the last one kills nothing and lets the clients empty
  // their queues.
  for (int round = 0; round <= kills; ++round) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
      threads.emplace_back([&, i] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5);
        httplib::Headers h{{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}};
        auto& pending = pendingOf[static_cast<std::size_t>(i)];
        while (!stop) {
          std::uint64_t id;
          bool retry = false;
          {
            std::lock_guard l(m);
            // Older unanswered posts go before new ones. The list outlives the round, so a thread
            // of the next round takes over what the same pupil left behind.
            if (!pending.empty()) {
              id = pending.back();
              pending.pop_back();
              retry = true;
            } else {
              id = next++;
            }
          }
          // Sent without holding the lock, or the clients would post one at a time and a kill
          // would hit only one post.
          const auto r = c.Post("/api/v1/sessions", h, PackageBody(SessionId(id)), "application/json");
          std::lock_guard l(m);
          if (r && r->status == 200) {
            acked.insert(id);
            if (retry) ++answeredAfterRetry;
          } else {
            // No answer does not mean not stored: the server may have been killed between its
            // commit and its reply. So the same id is sent again, and the store must recognise the
            // repeat.
            pending.push_back(id);
            if (round == kills) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }
      });
    if (round < kills) {
      // Between 150 and 900 ms of load, so that the kills fall at varying points of the server's
      // work.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 900)(rng)));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      // Only after the server is dead, so that the clients are still posting at the moment of the
      // kill.
      stop = true;
      // Joined before StartServer, which forks.
      for (auto& t : threads) t.join();
      pid = StartServer(bin, db, port);
    } else {
      // At most 200 waits of 50 ms, about 10 seconds, so that a server that never recovers ends in
      // FAILED and not in a hang.
      for (int i = 0; i < 200; ++i) {  // the last round: until every post is answered
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard l(m);
        // The test on `i` keeps the load on for at least 12 waits, about 600 ms. A post under way
        // is in no list, so a 0 here may be momentary; the verdict counts again after the threads
        // have ended.
        if (Unanswered(pendingOf) == 0 && i > 10) break;
      }
      stop = true;
      for (auto& t : threads) t.join();
    }
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // Opened anew after the server has ended, so that what is checked comes from the database and
  // not from the memory of a process.
  auto store = OpenStore(db, {}, &error);
  const auto c = store ? store->ClassByCode("LOAD", nullptr) : std::nullopt;
  if (!c) return std::fprintf(stderr, "no class after the run\n"), 1;
  // Every row exported for the class is counted, so runs left there by earlier use of the database
  // would upset the comparison.
  const auto exported = store->Export(c->id, nullptr);
  std::set<std::string> storedIds;
  std::size_t finals = 0;
  long long points = 0;
  for (const auto& row : exported) {
    storedIds.insert(row.run.sessionId);
    // Counted by row while the ids go into a set, so a run stored twice makes `finals` larger than
    // the number of answered posts.
    finals += row.run.final ? 1 : 0;
  }
  std::size_t counted = 0;
  // Added up over the pupils, as the leaderboard has one row for each. This catches a run that is
  // stored once but counted twice.
  for (const auto& row : store->Leaderboard(c->id, nullptr)) {
    points += row.points;
    counted += static_cast<std::size_t>(row.runs);
  }
  // The heart of the check: an id that was answered but has no stored row is a broken promise to
  // the client.
  for (const auto id : acked)
    if (!storedIds.count(SessionId(id))) ++lost;
  std::printf("kills: %d; posts answered 2xx: %zu (after a retry: %zu); unanswered at the end: %zu\n", kills,
              acked.size(), answeredAfterRetry, Unanswered(pendingOf));
  std::printf("stored runs: %zu (final %zu); answered but missing: %zu; runs on the leaderboard: %zu; points %lld\n",
              exported.size(), finals, lost, counted, points);
  // Every post was answered in the end (a retry of a stored run is answered as a repeated
  // final), so the stored runs must be exactly the answered ones, each counted once.
  const bool ok = Unanswered(pendingOf) == 0 && lost == 0 && finals == acked.size() && counted == acked.size() &&
                  points == static_cast<long long>(acked.size()) * kPackagePoints;
  std::printf("%s\n", ok ? "DURABLE: every post answered 2xx is stored, none counted twice" : "FAILED");
  // The exit code carries the verdict, so a script can use it without reading the text.
  return ok ? 0 : 1;
}

// ---- leaderboard page ---------------------------------------------------------------------------

int Board(const std::string& db, int pupils, int runs) {
  std::string error;
  auto store = OpenStore(db, {}, &error);
  if (!store) return std::fprintf(stderr, "store: %s\n", error.c_str()), 1;
  AccessLog log(nullptr);
  Service service(*store, LoadOptions(64), log);
  if (!service.Bind(&error)) return std::fprintf(stderr, "service: %s\n", error.c_str()), 1;
  std::thread run([&] { service.Run(); });
  while (!service.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto tokens = MakeClass(*store, service.port(), pupils);
  // The runs, posted through the API by one connection per pupil.
  std::atomic<int> next{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < pupils; ++i)
    posters.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", service.port());
      httplib::Headers h{{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}};
      // The shared counter deals out 0 to runs - 1, each number to one poster, and the id is one
      // higher. Faster posters take more, so the pupils' shares are not equal.
      for (int n; (n = next++) < runs;)
        c.Post("/api/v1/sessions", h, PackageBody(SessionId(static_cast<std::uint64_t>(n) + 1)), "application/json");
    });
  // All the runs must be in before the page is timed, or its size would change between requests.
  for (auto& t : posters) t.join();
  const auto teacher = store->FindTeacher("load", nullptr);
  const auto cls = store->ClassByCode("LOAD", nullptr);
  const std::string token = Secrets::NewToken();
  // Opens a teacher session directly in the store, without a login. The store gets only the
  // token's hash, and the cookie below carries the token itself. The session lasts an hour
  // (3600000 ms), longer than the timing needs.
  store->OpenTeacherSession(Secrets::HashToken(token), teacher->id, Secrets::NewToken(), NowMs() + 3600000);
  httplib::Client c("127.0.0.1", service.port());
  c.set_tcp_nodelay(true);
  c.set_keep_alive(true);
  const std::string path = "/klasser/" + std::to_string(cls->id) + "/stilling";
  std::vector<double> queryMs;
  // The query alone, called in this process without HTTP, to show how much of the page's time it
  // accounts for.
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    store->Leaderboard(cls->id, nullptr);
    queryMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(queryMs.begin(), queryMs.end());
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    const auto r = c.Get(path.c_str(), {{"Cookie", "qor_laerer=" + token}});
    // Taken before the status is checked, so that the check is not part of the time.
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Any other answer ends the run, as the time of an error page would say nothing about the
    // leaderboard.
    if (!r || r->status != 200) return std::fprintf(stderr, "leaderboard answered %d\n", r ? r->status : -1), 1;
    bytes = r->body.size();
  }
  service.Stop();
  run.join();
  std::sort(ms.begin(), ms.end());
  const auto rows = store->Leaderboard(cls->id, nullptr);
  int counted = 0;
  // Read back from the leaderboard, so the line printed gives the runs that were really counted,
  // even if some posts failed.
  for (const auto& r : rows) counted += r.runs;
  // With 200 sorted times, p50 is the one at index 100 and p99 the one at index 198.
  std::printf("leaderboard of %zu pupils with %d final runs (%zu bytes): p50 %.2f ms, p99 %.2f ms, max %.2f ms "
              "(200 requests, over HTTP)\n",
              rows.size(), counted, bytes, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
  std::printf("of which the store's leaderboard query: p50 %.2f ms, max %.2f ms\n", queryMs[queryMs.size() / 2],
              queryMs.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qor-server-load: load, kill -9 and leaderboard figures of qor-server on loopback"};
  app.require_subcommand(1);
  std::string db, bin;
  // The defaults of all the subcommands. bench and kill share `connections` and all three share
  // `db`, which works because only one subcommand is parsed in a run.
  int connections = 100, threads = 256, kills = 50, pupils = 30, runs = 10000, rounds = 4;
  double seconds = 10;
  auto* bench = app.add_subcommand("bench", "the bare baseline and qor-server side by side");
  bench->add_option("--db", db, "SQLite file or postgresql:// URL")->required();
  bench->add_option("--connections", connections)->capture_default_str();
  bench->add_option("--seconds", seconds)->capture_default_str();
  bench->add_option("--threads", threads, "server worker threads")->capture_default_str();
  bench->add_option("--rounds", rounds, "slices the load alternates in between the two servers")->capture_default_str();
  auto* kill = app.add_subcommand("kill", "SIGKILL the server under load; check what was answered is stored");
  kill->add_option("--server", bin, "the qor-server binary")->required();
  kill->add_option("--db", db, "SQLite file or postgresql:// URL")->required();
  kill->add_option("--kills", kills)->capture_default_str();
  kill->add_option("--connections", connections)->capture_default_str();
  auto* board = app.add_subcommand("board", "render times of a big class's leaderboard page");
  board->add_option("--db", db, "SQLite file or postgresql:// URL")->required();
  board->add_option("--pupils", pupils)->capture_default_str();
  board->add_option("--runs", runs)->capture_default_str();
  // The macro returns from main by itself on a wrong argument or on --help.
  CLI11_PARSE(app, argc, argv);
  if (!Secrets::Init()) return 1;
  ::signal(SIGPIPE, SIG_IGN);
  if (bench->parsed()) return Bench(db, connections, seconds, threads, rounds);
  // Capped at 32, below the default of 100: StartServer gives the child 128 threads, so each
  // kept-alive client can have a worker of its own.
  if (kill->parsed()) return Kill(bin, db, kills, std::min(connections, 32));
  // Exactly one subcommand is required, so what is left here is board.
  return Board(db, pupils, runs);
}
