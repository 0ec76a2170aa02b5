/*
 * Takes session posts over HTTP, picks the session id out of the JSON and upserts the raw body
 * under it, answering only when the database has committed or failed. Bare owns the HTTP server
 * and a Sink, whose Upsert blocks the calling request thread until the outcome is known.
 * SqliteSink passes the posts to one writer thread that commits them in groups; PgSink lends each
 * request a pooled connection. Start picks the sink by the form of the database name.
 */
#include "BareIngest.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "SqliteDb.h"
#include "Stores.h"

namespace qor::server::load {

namespace {

// The upsert of one post, on whichever database.
class Sink {
 public:
  virtual ~Sink() = default;
  // Called by many request threads at once. True means the row is committed; a failure is returned
  // as false.
  virtual bool Upsert(const std::string& id, const std::string& body) = 0;
};

class SqliteSink : public Sink {
 public:
  // The journal mode and the table are set up before any thread starts. Once the writer runs,
  // `db_` is used by it alone.
  SqliteSink(const std::string& path, bool checkpointer) : db_(path, true) {
    db_.Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
    db_.Exec("CREATE TABLE IF NOT EXISTS bare_runs(session_id TEXT PRIMARY KEY, body TEXT NOT NULL)");
    if (checkpointer) {
      // Raised from SQLite's default of 1000 pages, so that the writer's commits seldom have to
      // checkpoint themselves.
      db_.Exec("PRAGMA wal_autocheckpoint = 10000;");
      checkpointDb_ = std::make_unique<SqliteDb>(path, false);
      checkpointer_ = std::thread([this] { Checkpoints(); });
    }
    writer_ = std::thread([this] { Loop(); });
  }
  // `stop_` is set under the lock so that neither thread can miss it between its test and its
  // wait. Posts still queued are written first, as Loop returns only on an empty queue.
  ~SqliteSink() override {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    stopWake_.notify_all();
    writer_.join();
    if (checkpointer_.joinable()) checkpointer_.join();
  }
  // The job lives on this stack frame and the queue holds just a pointer to it, so the function
  // must not return before the writer has set the result.
  bool Upsert(const std::string& id, const std::string& body) override {
    Job j{id, body, {}};
    auto f = j.done.get_future();
    {
      std::lock_guard l(m_);
      q_.push_back(&j);
    }
    cv_.notify_one();
    return f.get();
  }

 private:
  struct Job {
    std::string id, body;
    std::promise<bool> done;
  };
  void Loop() {
    std::vector<Job*> group;
    for (;;) {
      {
        std::unique_lock l(m_);
        cv_.wait(l, [this] { return stop_ || !q_.empty(); });
        // Woken with nothing queued means `stop_` is set.
        if (q_.empty()) return;
        // Takes all that has queued: if 40 posts arrive during one commit, the next commit stores
        // all 40 with a single sync to disk.
        group.assign(q_.begin(), q_.end());
        q_.clear();
      }
      bool ok = true;
      try {
        // IMMEDIATE takes the write lock at once, so a busy database shows here and not halfway
        // through the group.
        db_.Exec("BEGIN IMMEDIATE");
        for (Job* j : group)
          db_.Prepare("INSERT INTO bare_runs(session_id, body) VALUES(?1, ?2) ON CONFLICT(session_id) DO UPDATE "
                      "SET body = excluded.body")
              .BindAll(j->id, j->body)
              .Run();
        db_.Exec("COMMIT");
      } catch (const std::exception&) {
        // The group is one transaction, so one failing row fails every post in it.
        ok = false;
        try {
          // This throws in turn if BEGIN itself failed; the group is already marked as failed, so
          // there is nothing more to do.
          db_.Exec("ROLLBACK");
        } catch (const std::exception&) {
        }
      }
      // Only after the commit. Once its result is set a job may be gone, as Upsert returns, so its
      // pointer is not used again.
      for (Job* j : group) j->done.set_value(ok);
      group.clear();
    }
  }
  void Checkpoints() {
    std::unique_lock l(m_);
    // wait_for gives the value of `stop_`: false after 20 ms without a stop, which runs one
    // checkpoint, and true at once on a stop.
    while (!stopWake_.wait_for(l, std::chrono::milliseconds(20), [this] { return stop_; })) {
      // The lock is released during the checkpoint, or requests could not queue while pages are
      // copied.
      l.unlock();
      try {
        // PASSIVE copies what it can without waiting for readers or the writer. What is left, or
        // fails, is tried again on the next pass.
        checkpointDb_->Exec("PRAGMA wal_checkpoint(PASSIVE);");
      } catch (const std::exception&) {
      }
      l.lock();
    }
  }
  SqliteDb db_;
  std::unique_ptr<SqliteDb> checkpointDb_;
  std::thread checkpointer_;
  std::condition_variable stopWake_;  // the checkpointer's: cv_ wakes the writer alone
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job*> q_;
  // Guarded by `m_`; both threads read it.
  bool stop_ = false;
  std::thread writer_;
};

class PgSink : public Sink {
 public:
  explicit PgSink(const std::string& url) {
    // With more request threads than connections, the others wait in Upsert for one to come back.
    for (int i = 0; i < 16; ++i) idle_.push_back(std::make_unique<pqxx::connection>(url));
    {
      // The table has to exist before the statements are prepared, because PostgreSQL checks the
      // table when it prepares.
      pqxx::work w(*idle_.front());
      w.exec("CREATE TABLE IF NOT EXISTS bare_runs(session_id TEXT PRIMARY KEY, body TEXT NOT NULL)");
      w.commit();
    }
    // A prepared statement belongs to its connection, so each one needs its own.
    for (auto& c : idle_)
      c->prepare("upsert", "INSERT INTO bare_runs(session_id, body) VALUES($1, $2) ON CONFLICT(session_id) DO UPDATE "
                           "SET body = excluded.body");
  }
  bool Upsert(const std::string& id, const std::string& body) override {
    std::unique_ptr<pqxx::connection> c;
    {
      std::unique_lock l(m_);
      cv_.wait(l, [this] { return !idle_.empty(); });
      c = std::move(idle_.back());
      idle_.pop_back();
    }
    bool ok = true;
    try {
      // If anything throws before the commit, the transaction rolls back as `w` leaves scope,
      // before the connection returns to the pool.
      pqxx::work w(*c);
      w.exec_prepared("upsert", id, body);
      w.commit();
    } catch (const std::exception&) {
      ok = false;
    }
    {
      std::lock_guard l(m_);
      idle_.push_back(std::move(c));
    }
    cv_.notify_one();
    return ok;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

class Bare : public BareIngest {
 public:
  Bare(std::unique_ptr<Sink> sink, int threads) : sink_(std::move(sink)) {
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server_.set_tcp_nodelay(true);
    // High enough that the server does not close a client's connection in the middle of a run.
    server_.set_keep_alive_max_count(100000);
    server_.set_keep_alive_timeout(2);
    // Setting this hook replaces httplib's default socket options, so SO_REUSEADDR is set here. It
    // also gives Listen the socket's descriptor.
    server_.set_socket_options([this](int fd) {
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      fd_ = fd;
    });
    server_.Post("/api/v1/sessions", [this](const httplib::Request& q, httplib::Response& r) {
      // Parsing without exceptions: bad JSON gives a discarded value, which is not an object and
      // so ends as 400.
      const auto j = nlohmann::json::parse(q.body, nullptr, false);
      const nlohmann::json* id = nullptr;
      // `j` is const, where operator[] on a missing key is undefined, so each level is tested with
      // contains first.
      if (j.is_object() && j.contains("session") && j["session"].is_object() && j["session"].contains("id"))
        id = &j["session"]["id"];
      if (!id || !id->is_string()) {
        r.status = 400;
        return;
      }
      if (!sink_->Upsert(id->get<std::string>(), q.body)) {
        r.status = 503;
        return;
      }
      r.set_content(R"({"accepted":true})", "application/json");
    });
  }
  bool Listen(int port) {
    // Port 0 lets the system choose a free one; either way a failure becomes -1.
    port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) return false;
    // httplib is already listening with its own short backlog. A second listen on the same socket
    // raises it, so that a burst of clients connecting together is not turned away.
    if (fd_ >= 0) ::listen(fd_, 4096);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  ~Bare() override { Stop(); }
  int port() const override { return port_; }
  // Can be called again, as the destructor does: after the first time the thread is no longer
  // joinable. The join ends request handling before the sink is destroyed.
  void Stop() override {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

 private:
  std::unique_ptr<Sink> sink_;
  httplib::Server server_;
  int port_ = 0;
  int fd_ = -1;
  std::thread thread_;
};

}  // namespace

// Opening a database reports failure by throwing, and so may a thread that cannot start; both
// become `error` and a null result here.
std::unique_ptr<BareIngest> BareIngest::Start(const std::string& database, int port, int threads,
                                              std::string* error, bool checkpointer) {
  try {
    std::unique_ptr<Sink> sink;
    if (IsPostgresUrl(database))
      sink = std::make_unique<PgSink>(database);
    else
      sink = std::make_unique<SqliteSink>(database, checkpointer);
    auto bare = std::make_unique<Bare>(std::move(sink), threads);
    if (!bare->Listen(port)) {
      if (error) *error = "cannot listen";
      return nullptr;
    }
    return bare;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

}  // namespace qor::server::load
