#pragma once
// The HTTP service of qor-server: the pupil API under /api/v1, the teacher's pages, a health
// check and, when given, the pupils' web app at / (WebSite.h), on cpp-httplib with its defaults set deliberately:
//   - TCP_NODELAY on (small answers would otherwise wait ~40 ms for Nagle),
//   - a listen backlog of `backlog` instead of 5 (bursts of connections would wait seconds),
//   - `threads` workers: a worker stays with one keep-alive connection, so there must be at
//     least as many as connections served at once,
//   - keep-alive for `keepAliveMax` requests or `keepAliveSeconds` idle,
//   - bodies above `maxBodyBytes` refused with 413 before they are read whole.
//
// Run() serves until Stop() (safe from any thread, e.g. a signal watcher): the listening socket
// closes at once, requests in flight are answered, then Run() returns.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "AccessLog.h"
#include "Store.h"
#include "WebSite.h"

namespace httplib {
class Server;
}

namespace qor::server {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port (see Service::port)
  std::size_t threads = 256;
  int backlog = 4096;
  std::size_t keepAliveMax = 100000;
  int keepAliveSeconds = 2;  // also the longest an idle connection holds up a stop
  int ioTimeoutSeconds = 10;
  std::size_t maxBodyBytes = 4 * 1024 * 1024;  // trace batches are the largest bodies
  std::size_t maxPackageBytes = 64 * 1024;     // join and session bodies
  JoinLimits joinLimits;
  // Cookies are marked Secure (sent over HTTPS only) unless this is turned off for plain
  // HTTP on a development machine.
  bool secureCookies = true;
  std::string tlsCert, tlsKey;  // both set: serve HTTPS
  // Reverse proxies (canonical addresses, see ClientAddress.h) whose X-Forwarded-For header
  // names the client; from anyone else the header is ignored.
  std::vector<std::string> trustedProxies;
  // The pupils' web app, served at / after every other route; none: / leads to the teacher's pages.
  std::shared_ptr<const WebSite> web;
};

class Service {
 public:
  Service(Store& store, ServiceOptions options, AccessLog& log);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the address; false with the reason when it cannot (or the TLS files do not load).
  bool Bind(std::string* error);
  // The bound port (the chosen one when options.port was 0).
  int port() const { return port_; }
  bool tls() const;
  void Run();
  void Stop();
  bool running() const;

 private:
  void Tune();
  Store& store_;
  ServiceOptions options_;
  AccessLog& log_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<int> listenFd_{-1};
};

}  // namespace qor::server
