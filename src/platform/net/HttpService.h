#pragma once
// The world's HTTP client: requests run alongside the frames and their results come back on
// the main loop.
//
// Send starts a request and returns its HttpCall. The world polls the service once per frame
// (before the frame's updates); a poll moves every running transfer on without blocking and
// hands each finished one over exactly once: the completion callback runs inside that poll,
// and a routine awaiting the call resumes in the same frame. A result never arrives inside
// Send, not even a refusal, so callers need no second path for early failures.
//
//   HttpCall call = HttpService::For(world).Send(request, [](const HttpResponse& r) { ... });
//   HttpResponse r = co_await HttpService::For(world).Send(request);   // inside a routine
//
// A call is cancelled when its handle is dropped or Cancel is called, when the owner token
// given to Send expires, or when the service goes away; its callback then never runs, and a
// routine awaiting it resumes with the failure Cancelled.
//
// Transfers follow no redirects (a 3xx comes back as it is), and only http and https are
// spoken. Certificates and their host names are always verified against the system's CA
// store; `extraCaFile` adds one more trusted CA on top of it (tests use it for their own CA),
// and nothing turns the verification off. An answer with more than `maxBodyBytes` of body
// (or `kMaxHeaderBytes` of headers) is cut off as the failure TooLarge. The wire carries Host,
// the caller's headers and, for a POST, Content-Length; the transfer library's own Accept,
// Expect and form Content-Type headers are left out. Header names and values that would break
// the request line (CR, LF, NUL; a name that is not a token) are refused as Other.
//
// Offline mode stands in for a lost network: every request, and every transfer running when
// it is switched on, fails as Connect.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Routine.h"
#include "platform/net/HttpMessage.h"

namespace qor::platform {

class HttpService;
class Log;
class World;
struct HttpCallState;

using HttpDone = std::function<void(const HttpResponse&)>;

// The handle of one request; move-only. Dropping it cancels the request unless it is done.
class [[nodiscard]] HttpCall {
 public:
  HttpCall() = default;
  explicit HttpCall(std::shared_ptr<HttpCallState> state) : state_(std::move(state)) {}
  HttpCall(HttpCall&&) noexcept = default;
  HttpCall& operator=(HttpCall&& o) noexcept;
  HttpCall(const HttpCall&) = delete;
  HttpCall& operator=(const HttpCall&) = delete;
  ~HttpCall() { Cancel(); }

  // Started and not yet handed over or cancelled.
  bool Pending() const;
  // Handed over (the callback has run or is running) or cancelled.
  bool Done() const;
  // The outcome; meaningful once Done.
  const HttpResponse& Response() const;
  // Stops the transfer; the callback will not run. Nothing happens once the call is done.
  void Cancel();

  // co_await call: resume once the call is done, with a copy of its outcome.
  struct Awaiter {
    std::shared_ptr<HttpCallState> state;
    bool await_ready() const;
    void await_suspend(Routine::Handle h) const;
    HttpResponse await_resume() const;
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

 private:
  static const HttpResponse& ResponseOf(const HttpCallState* state);
  std::shared_ptr<HttpCallState> state_;
};

class HttpService {
 public:
  static constexpr std::size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;
  static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

  struct Settings {
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // A PEM file of one more CA to trust besides the system's store; empty for none.
    std::string extraCaFile;
  };

  explicit HttpService(Log* log = nullptr) : HttpService(Settings{}, log) {}
  explicit HttpService(Settings settings, Log* log = nullptr);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // The world's service; one with default settings is registered on first use when the host
  // set none.
  static HttpService& For(World& world);

  // Starts the request. With an owner token, the call is cancelled once the token expires.
  HttpCall Send(HttpRequest request, HttpDone onDone = {}, std::weak_ptr<void> owner = {});

  // Moves the transfers on and hands over the finished ones; called once per frame.
  void Poll();

  void SetOffline(bool offline);
  bool Offline() const { return offline_; }
  const Settings& settings() const { return settings_; }
  // Requests started and not yet handed over.
  std::size_t InFlight() const { return running_.size() + finished_.size(); }

 private:
  friend class HttpCall;
  void Start(const std::shared_ptr<HttpCallState>& call);
  void Finish(const std::shared_ptr<HttpCallState>& call, HttpFailure failure, std::string error);
  void Collect();
  void DropOrphans();
  void Deliver();
  void Abort(HttpCallState& call);
  void Detach(HttpCallState& call);

  Settings settings_;
  Log* log_ = nullptr;
  void* multi_ = nullptr;  // the transfer library's multi handle
  bool offline_ = false;
  bool polling_ = false;
  std::vector<std::shared_ptr<HttpCallState>> running_;
  std::vector<std::shared_ptr<HttpCallState>> finished_;  // to be handed over next poll
  std::vector<std::shared_ptr<HttpCallState>> delivering_;
};

}  // namespace qor::platform
