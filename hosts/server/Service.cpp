#include "Service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

#include "ClientAddress.h"
#include "Routes.h"

namespace qor::server {

namespace {

// When the request on this worker thread started: set before routing, read by the logger.
// A request refused before routing (a bad request line, a body too large) has none and is
// logged with the time since it was read.
thread_local std::chrono::steady_clock::time_point tRequestStart{};
thread_local bool tHasStart = false;

}  // namespace

Service::Service(Store& store, ServiceOptions options, AccessLog& log)
    : store_(store), options_(std::move(options)), log_(log) {
  if (!options_.tlsCert.empty() && !options_.tlsKey.empty())
    server_ = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
  else
    server_ = std::make_unique<httplib::Server>();
  Tune();
  AddPupilApi(*server_, store_, options_, log_);
  AddTeacherPages(*server_, store_, options_, log_);
  if (options_.web) AddWebSite(*server_, options_.web);
}

Service::~Service() { Stop(); }

bool Service::tls() const { return !options_.tlsCert.empty() && !options_.tlsKey.empty(); }

void Service::Tune() {
  auto& s = *server_;
  const std::size_t threads = options_.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.set_tcp_nodelay(true);
  s.set_keep_alive_max_count(options_.keepAliveMax);
  s.set_keep_alive_timeout(options_.keepAliveSeconds);
  s.set_read_timeout(options_.ioTimeoutSeconds, 0);
  s.set_write_timeout(options_.ioTimeoutSeconds, 0);
  s.set_payload_max_length(options_.maxBodyBytes);
  // The listening socket: reusable at once after a restart; its descriptor is kept so that the
  // backlog can be raised after the library's listen().
  s.set_socket_options([this](int fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd_ = fd;
  });
  s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRequestStart = std::chrono::steady_clock::now();
    tHasStart = true;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const double ms = tHasStart ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                            tRequestStart)
                                      .count()
                                : 0.0;
    tHasStart = false;
    log_.Write(req.method, req.path, res.status, ms, ClientAddress(req, options_.trustedProxies));
  });
  s.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    log_.Note("[QOR] A request handler failed; answered 500.");
    res.status = 500;
    res.set_content(R"({"message":"Serveren fejlede."})", "application/json; charset=utf-8");
  });
}

bool Service::Bind(std::string* error) {
  if (!server_->is_valid()) {
    if (error) *error = "the TLS certificate or key could not be loaded";
    return false;
  }
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.host);
  } else {
    port_ = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    if (error) *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  if (const int fd = listenFd_; fd >= 0) ::listen(fd, options_.backlog);  // Linux takes the new backlog
  return true;
}

void Service::Run() { server_->listen_after_bind(); }

void Service::Stop() {
  if (server_) server_->stop();
}

bool Service::running() const { return server_->is_running(); }

}  // namespace qor::server
