#pragma once
// A real HTTP (or HTTPS) server on 127.0.0.1 for tests, on an ephemeral port and a thread of
// its own, that answers from a script and records what it was sent.
//
// Script(path, answer) sets the answer for every request to that path (the part of the
// target before '?'); ScriptOnce queues answers that are used up in order before it. A path
// without a script gets 404 "no answer scripted for <path>". An answer has a status, headers,
// a body (sent with a Content-Length, or chunked without one), and a delay before it goes out;
// a delay ends early when the server stops, so a test never waits for it at its end.
//
// Every request is recorded when it arrives, before any delay: method, path and query as they
// were on the request line (not decoded), headers, body byte for byte. Headers come in the
// server library's order (by name, without regard to case; repeats in the order received).
//
// With TestCertificates, the server speaks TLS with a server certificate for the address
// 127.0.0.1 (not for "localhost"), signed by the test CA in `caFile`.
//
// A connection a client keeps open holds up the server's stop for up to a second: let the
// client (its world) go first.
//
// PumpFramesUntil runs world frames until a condition holds or a real-time deadline passes;
// the deadline only guards against a hang.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/World.h"
#include "platform/net/HttpMessage.h"

namespace qor::test {

// A loopback port that nothing listens on: bound, read and closed again.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A test CA and a server certificate for IP 127.0.0.1 signed by it, made once per process with
// the openssl command in a temporary folder that goes at exit.
class TestCertificates {
 public:
  static const TestCertificates& Get() {
    static TestCertificates certs;
    return certs;
  }
  std::string caFile, serverCertFile, serverKeyFile;
  // A second CA that signed nothing here: trusting it must not help.
  std::string otherCaFile;

  ~TestCertificates() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  TestCertificates() {
    folder_ = std::filesystem::temp_directory_path() / ("qor-test-tls-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string d = folder_.string();
    caFile = d + "/ca.pem";
    otherCaFile = d + "/other-ca.pem";
    serverCertFile = d + "/server.pem";
    serverKeyFile = d + "/server.key";
    MakeCa(d + "/ca", "Qorvana Test CA");
    MakeCa(d + "/other-ca", "Qorvana Other Test CA");
    Write(d + "/server.ext",
          "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
          "subjectAltName=IP:127.0.0.1\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
    Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + serverKeyFile +
        " -out " + d + "/server.csr -subj /CN=127.0.0.1");
    Run("openssl x509 -req -in " + d + "/server.csr -CA " + caFile + " -CAkey " + d + "/ca.key" +
        " -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + serverCertFile);
  }
  static void MakeCa(const std::string& stem, const std::string& name) {
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -keyout " + stem +
        ".key -out " + stem + ".pem -subj '/CN=" + name + "'" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
  }
  static void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("test certificates: failed: " + command);
  }
  static void Write(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("test certificates: cannot write " + path);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::filesystem::path folder_;
};

// The server's worker threads. They are the server library's own pool in all but where the
// code lives: built here, with the tests, so that ThreadSanitizer sees the hand-over of each
// connection from the accepting thread to a worker (it does not see into the library).
class LoopbackWorkers : public httplib::TaskQueue {
 public:
  explicit LoopbackWorkers(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~LoopbackWorkers() override { shutdown(); }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
    }
    wake_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class LoopbackHttpServer {
 public:
  static constexpr std::size_t kWorkers = 8;

  struct Answer {
    int status = 200;
    platform::HttpHeaders headers;
    std::string body;
    std::string contentType = "text/plain";
    bool chunked = false;  // sent in chunks, without a Content-Length
    double delaySeconds = 0;

    // A JSON body with its status.
    static Answer Json(int status, std::string body) {
      Answer a;
      a.status = status;
      a.body = std::move(body);
      a.contentType = "application/json";
      return a;
    }
  };
  struct Request {
    std::string method, path, query;
    platform::HttpHeaders headers;
    std::string body;
    // The first header of that name (without regard to case); empty when none.
    std::string Header(const std::string& name) const {
      for (const auto& [k, v] : headers)
        if (SameName(k, name)) return v;
      return {};
    }
    bool HasHeader(const std::string& name) const {
      for (const auto& h : headers)
        if (SameName(h.first, name)) return true;
      return false;
    }
    static bool SameName(const std::string& a, const std::string& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
             });
    }
  };

  explicit LoopbackHttpServer(bool tls = false) {
    if (tls) {
      const auto& c = TestCertificates::Get();
      server_ = std::make_unique<httplib::SSLServer>(c.serverCertFile.c_str(), c.serverKeyFile.c_str());
      if (!server_->is_valid()) throw std::runtime_error("loopback server: the TLS set-up failed");
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    tls_ = tls;
    server_->new_task_queue = [] { return new LoopbackWorkers(kWorkers); };
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->set_tcp_nodelay(true);  // as production servers answer: no Nagle wait between head and body
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: no port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the join would then never end.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ~LoopbackHttpServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    thread_.join();
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS).
  std::string BaseUrl() const { return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_); }
  std::string Url(const std::string& target) const { return BaseUrl() + target; }

  void Script(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    standing_[path] = std::move(answer);
  }
  void ScriptOnce(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    once_[path].push_back(std::move(answer));
  }
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(Record(req));
      answer = Pick(requests_.back().path);
    }
    if (answer.delaySeconds > 0) {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds), [this] { return stopping_; });
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k.c_str(), v);
    if (answer.chunked) {
      auto body = std::make_shared<std::string>(std::move(answer.body));
      res.set_chunked_content_provider(answer.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
        constexpr std::size_t kChunk = 64 * 1024;
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        return sink.write(body->data() + offset, std::min(kChunk, body->size() - offset));
      });
    } else if (!answer.body.empty()) {
      res.set_content(answer.body, answer.contentType);
    }
  }
  static Request Record(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    const auto q = req.target.find('?');
    r.path = req.target.substr(0, q);
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers)
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") r.headers.emplace_back(k, v);
    r.body = req.body;
    return r;
  }
  Answer Pick(const std::string& path) {
    if (auto it = once_.find(path); it != once_.end() && !it->second.empty()) {
      Answer a = std::move(it->second.front());
      it->second.pop_front();
      return a;
    }
    if (auto it = standing_.find(path); it != standing_.end()) return it->second;
    Answer missing;
    missing.status = 404;
    missing.body = "no answer scripted for " + path;
    return missing;
  }

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, Answer> standing_;
  std::map<std::string, std::deque<Answer>> once_;
  std::vector<Request> requests_;
};

inline bool PumpFramesUntil(platform::World& world, const std::function<bool()>& done, double realSeconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (std::chrono::steady_clock::now() < end) {
    world.Frame(1.0f / 30);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace qor::test
