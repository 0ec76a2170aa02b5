// qor-server: the class competition server. See --help.
//
//   qor-server --db ./qor.sqlite3 --add-teacher Hansen     # password from the terminal or stdin
//   qor-server --db ./qor.sqlite3 --listen 127.0.0.1:8080  # serve until SIGTERM / SIGINT
//   qor-server --db ./qor.sqlite3 --web build/web/site     # and the pupils' web app at /
#include <CLI/CLI.hpp>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "Admin.h"
#include "ClientAddress.h"
#include "Secrets.h"
#include "Service.h"
#include "Stores.h"

using namespace qor::server;

namespace {

// Splits at the last colon, so the colons of an IPv6 host stay in the host: "[::1]:8080" splits at
// index 5 and gives host ::1 and port 8080. An empty host is refused. The host in o may already
// have changed when this returns false, so the caller must not go on with it.
bool SplitListen(const std::string& listen, ServiceOptions& o) {
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  o.host = listen.substr(0, colon);
  if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') o.host = o.host.substr(1, o.host.size() - 2);
  try {
    std::size_t used = 0;
    // stoi stops at the first character that does not belong to the number, so used must cover all
    // the text after the colon: "80x" uses 2 of 3 characters and fails. Empty or overflowing text
    // makes it throw, which also ends as false. Port 0 passes.
    o.port = std::stoi(listen.substr(colon + 1), &used);
    return used == listen.size() - colon - 1 && o.port >= 0 && o.port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

// Serves until SIGTERM or SIGINT. The signals are blocked in every thread (from main on) and
// taken by one watcher, which stops the service; requests in flight are answered before Run returns.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

// Runs the service on the calling thread and a signal watcher beside it. The caller must already
// have blocked both signals: sigwait needs them blocked, and the watcher inherits the mask.
// Returns 1 when Bind fails and 0 after a stop.
int Serve(Store& store, const ServiceOptions& options, AccessLog& log) {
  sigset_t signals = StopSignals();
  Service service(store, options, log);
  std::string error;
  // Bind comes before the watcher starts, so this early return leaves no joinable std::thread,
  // whose destructor would terminate the process.
  if (!service.Bind(&error)) {
    std::cerr << "qor-server: " << error << "\n";
    return 1;
  }
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    log.Note("[QOR] Stopping: finishing the requests in flight.");
    while (!done) {  // a stop that comes before the accept loop runs is repeated
      service.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The port is read from the service after Bind, not from the options, where it may be 0.
  log.Note(std::string("[QOR] qor-server listening on ") + (service.tls() ? "https://" : "http://") + options.host +
           ":" + std::to_string(service.port()));
  if (options.web)
    log.Note("[QOR] The pupils' web app is served at / (" + std::to_string(options.web->files().size()) + " files).");
  service.Run();
  // Must be set before the signal below. If Run ended without a signal, the watcher then wakes
  // from sigwait, finds done true and skips Stop; if it is already looping, it leaves at its next
  // check.
  done = true;
  // The watcher may still wait for a signal: send it one so it can end.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  log.Note("[QOR] Stopped.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qor-server: the Qorvana class competition server (pupil API under /api/v1, teacher pages under /)"};
  std::string db = "qor.sqlite3", listen = "127.0.0.1:8080", addTeacher, addClass, leaderboard;
  ClassDraft draft;
  std::string teacher;
  ServiceOptions options;
  bool insecureCookies = false, quiet = false;
  // capture_default_str puts the variable's present value into the help text, so defaults have to
  // be in place before the option is added.
  app.add_option("--db", db, "SQLite database file (created when missing), or a postgresql:// URL")->capture_default_str();
  app.add_option("--listen", listen, "address and port to serve on, HOST:PORT")->capture_default_str();
  app.add_option("--add-teacher", addTeacher, "create a teacher account NAME (password from the terminal or stdin)");
  app.add_option("--add-class", addClass, "create a class with this code (with --teacher, --class-name, ...)");
  app.add_option("--teacher", teacher, "the teacher who owns the class of --add-class");
  app.add_option("--class-name", draft.name, "class name for --add-class, e.g. 7.a");
  app.add_option("--school", draft.school, "school name for --add-class");
  app.add_option("--event", draft.eventName, "event name for --add-class");
  app.add_option("--ends-at", draft.endsAt, "event end for --add-class, UTC (2026-10-19T21:59:59Z)");
  app.add_option("--leaderboard", leaderboard, "print the leaderboard of the class with this code and exit");
  app.add_option("--tls-cert", options.tlsCert, "PEM certificate chain: serve HTTPS (with --tls-key)");
  app.add_option("--tls-key", options.tlsKey, "PEM private key of --tls-cert");
  app.add_option("--threads", options.threads, "worker threads (one per connection served at once)")
      ->capture_default_str();
  app.add_option("--backlog", options.backlog, "listen backlog")->capture_default_str();
  app.add_option("--join-limit-address", options.joinLimits.failuresPerAddress,
                 "failed joins allowed per address in 10 minutes")
      ->capture_default_str();
  app.add_option("--join-limit-code", options.joinLimits.attemptsPerCode, "joins allowed per code in 10 minutes")
      ->capture_default_str();
  std::vector<std::string> trustedProxies;
  app.add_option("--trusted-proxy", trustedProxies,
                 "a reverse proxy's address (repeatable): its X-Forwarded-For names the client for the join "
                 "limits and the access log");
  app.add_flag("--insecure-cookies", insecureCookies, "teacher cookies without Secure (plain HTTP, development only)");
  std::string web;
  app.add_option("--web", web, "serve the pupils' web app from this built site folder at / (read at start)");
  app.add_flag("--quiet", quiet, "no access log");
  // The macro returns from main on --help or a parse error, before the database is opened.
  CLI11_PARSE(app, argc, argv);

  if (!Secrets::Init()) {
    std::cerr << "qor-server: libsodium could not be initialised\n";
    return 1;
  }
  if (!SplitListen(listen, options)) {
    std::cerr << "qor-server: --listen wants HOST:PORT, not " << listen << "\n";
    return 2;
  }
  // True when exactly one of the two is given; both or neither pass.
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    std::cerr << "qor-server: --tls-cert and --tls-key go together\n";
    return 2;
  }
  for (const auto& proxy : trustedProxies) {
    // ClientAddress looks for exact text matches, so proxies are stored in canonical form. An IPv4
    // proxy typed in its IPv6-mapped form therefore still matches a plain IPv4 peer.
    const std::string address = CanonicalAddress(proxy);
    if (address.empty()) {
      std::cerr << "qor-server: --trusted-proxy wants an IP address, not " << proxy << "\n";
      return 2;
    }
    options.trustedProxies.push_back(address);
  }
  if (!web.empty()) {
    std::string why;
    auto site = WebSite::Load(web, &why);
    if (!site) {
      std::cerr << "qor-server: --web: " << why << "\n";
      return 2;
    }
    options.web = std::make_shared<const WebSite>(std::move(*site));
  }
  options.secureCookies = !insecureCookies;
  // Blocked before the store's writer thread starts, so every thread inherits the mask and
  // only the watcher of Serve takes the signals.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With --quiet the null stream silences Note as well, so start, stop and store messages are
  // dropped along with the request lines. The log is declared before the store because the store's
  // error callback refers to it, and locals are destroyed in reverse order.
  AccessLog log(quiet ? nullptr : stdout);
  std::string error;
  auto store = OpenStore(db, [&log](const std::string& e) { log.Note("[QOR] Store: " + e); }, &error);
  if (!store) {
    std::cerr << "qor-server: cannot open the database " << db << ": " << error << "\n";
    return 1;
  }
  // The first non-empty command in this order runs and its result becomes the exit code; the
  // others are ignored, so --add-teacher wins over --add-class. The server starts only when none
  // is given.
  if (!addTeacher.empty()) return AddTeacherCommand(*store, addTeacher, std::cin, std::cerr);
  if (!addClass.empty()) return AddClassCommand(*store, addClass, teacher, draft, std::cout, std::cerr);
  if (!leaderboard.empty()) return LeaderboardCommand(*store, leaderboard, std::cout, std::cerr);
  return Serve(*store, options, log);
}
