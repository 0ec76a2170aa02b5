#include "platform/net/HttpService.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/core/Log.h"
#include "platform/core/World.h"

namespace qor::platform {

// One request from Send to its hand-over: the transfer while it runs, then its outcome.
struct HttpCallState {
  HttpService* service = nullptr;  // null once done or when the service is gone
  CURL* easy = nullptr;            // set while the transfer runs
  curl_slist* headerList = nullptr;
  HttpRequest request;
  HttpResponse response;
  HttpDone onDone;
  std::weak_ptr<void> owner;
  // An empty weak_ptr also reads as expired, so this flag tells a call without an owner from one
  // whose owner has gone.
  bool hasOwner = false;
  std::size_t maxBodyBytes = 0;
  std::size_t headerBytes = 0;
  // Set by the receive callbacks when they stop a transfer. libcurl reports such a stop as a plain
  // write error, so Collect needs this flag to name the real cause.
  bool tooLarge = false;
  bool done = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Ends the call without a callback and drops whatever was received. It does not touch the
  // transfer, so a running one must go through Detach first.
  void Cancelled() {
    done = true;
    service = nullptr;
    onDone = nullptr;
    response = HttpResponse{};
    response.failure = HttpFailure::Cancelled;
    response.error = "cancelled";
  }
};

namespace {

CURLM* Multi(void* m) { return static_cast<CURLM*>(m); }

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

bool IsTokenChar(unsigned char c) {
  return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Why the request cannot go out as asked, or nothing when it can.
std::optional<std::string> Refusal(const HttpRequest& r) {
  // The isfinite test is needed for NaN, which would pass the comparison with 0.
  if (!std::isfinite(r.timeoutSeconds) || r.timeoutSeconds <= 0)
    return "the time-out must be a positive number of seconds";
  if (r.method == HttpMethod::Get && !r.body.empty()) return "a GET carries no body";
  for (const auto& [name, value] : r.headers) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return IsTokenChar(c); }))
      return "the header name \"" + name + "\" is not a token";
    // The length of 3 is given so that the NUL is searched for too. A line break would start
    // another header line, and a NUL would cut the line short at c_str() in BuildHeaderList.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return "the value of the header " + name + " holds a line break or NUL";
    for (const char* own : {"Host", "Content-Length", "Transfer-Encoding"})
      if (SameName(name, own)) return "the header " + name + " is set by the HTTP service";
  }
  return std::nullopt;
}

curl_slist* BuildHeaderList(const HttpRequest& r) {
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    // libcurl copies the line, so a temporary will do. A failed append returns null and leaves the
    // old list valid, so the list is replaced only on success.
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  // "Name;" sends a header with an empty value, "Name:" leaves a default header out.
  for (const auto& [name, value] : r.headers) add(value.empty() ? name + ";" : name + ": " + value);
  // libcurl adds these headers by itself in some requests, such as a form Content-Type on a POST.
  // Each is left out unless the caller gave one.
  if (!HasHeader(r.headers, "Accept")) add("Accept:");
  if (!HasHeader(r.headers, "Expect")) add("Expect:");
  if (r.method == HttpMethod::Post && !HasHeader(r.headers, "Content-Type")) add("Content-Type:");
  return list;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& call = *static_cast<HttpCallState*>(user);
  const std::size_t n = size * count;
  // Compares with the room left; the min keeps the unsigned subtraction from wrapping. With a
  // limit of 100 and 90 bytes held, a piece of 10 fits and one of 11 stops the transfer.
  if (n > call.maxBodyBytes - std::min(call.maxBodyBytes, call.response.body.size())) {
    call.tooLarge = true;
    return 0;  // stops the transfer
  }
  call.response.body.append(data, n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& call = *static_cast<HttpCallState*>(user);
  const std::size_t n = size * count;
  call.headerBytes += n;
  if (call.headerBytes > HttpService::kMaxHeaderBytes) {
    call.tooLarge = true;
    return 0;
  }
  const std::string_view line(data, n);
  auto& headers = call.response.headers;
  if (line.starts_with("HTTP/")) {
    headers.clear();  // a new answer (after an interim 1xx) starts over
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (!headers.empty()) {  // a folded line goes on the header before it
      headers.back().second += ' ';
      headers.back().second += TrimHeaderSpace(line);
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.emplace_back(std::string(TrimHeaderSpace(line.substr(0, colon))),
                         std::string(TrimHeaderSpace(line.substr(colon + 1))));
  }
  return n;
}

// A write error falls under Other here, which is why Collect checks for an oversized answer before
// it asks this.
HttpFailure FailureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::Timeout;
    case CURLE_COULDNT_CONNECT: return HttpFailure::Connect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::Dns;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailure::TooLarge;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED: return HttpFailure::Tls;
    default: return HttpFailure::Other;
  }
}

long TimeoutMs(double seconds) {
  constexpr double kDayMs = 24.0 * 3600 * 1000;
  // Rounds up and keeps at least 1, since libcurl takes 0 as no time-out: 0.0001 s gives 1 ms, 1.5
  // s gives 1500. The upper bound of one day, 86400000, also fits a 32-bit long.
  return static_cast<long>(std::clamp(std::ceil(seconds * 1000), 1.0, kDayMs));
}

// Sets up the transfer; false when the transfer library refused an option.
bool Configure(HttpCallState& call, const HttpService::Settings& settings) {
  CURL* e = call.easy;
  const HttpRequest& r = call.request;
  bool ok = true;
  // Later options are still set after a refusal, but ok stays false from then on.
  auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, &call));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, call.errorBuffer));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  // Adds to the system's store rather than replacing it: the system's CA folder (the
  // library's built-in CA path) stays in use beside this file.
  if (!settings.extraCaFile.empty()) set(curl_easy_setopt(e, CURLOPT_CAINFO, settings.extraCaFile.c_str()));
  set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, TimeoutMs(r.timeoutSeconds)));
  set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.maxBodyBytes)));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &call));
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &call));
  // libcurl does not copy the POST body, so request.body must stay unchanged until Detach. The
  // explicit size lets a body with NUL bytes go out whole.
  if (r.method == HttpMethod::Post) {
    set(curl_easy_setopt(e, CURLOPT_POST, 1L));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()));
  } else {
    set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  }
  // libcurl keeps only the pointer. Storing the list in the call lets Detach free it, also when
  // setup fails.
  call.headerList = BuildHeaderList(r);
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, call.headerList));
  return ok;
}

// Matches by address. This may drop the last reference to the call, so the caller must hold one if
// it goes on using it.
void Erase(std::vector<std::shared_ptr<HttpCallState>>& list, const HttpCallState& call) {
  std::erase_if(list, [&call](const auto& p) { return p.get() == &call; });
}

}  // namespace

// --- HttpCall -------------------------------------------------------------------------------

HttpCall& HttpCall::operator=(HttpCall&& o) noexcept {
  if (this != &o) {
    // The call held so far is cancelled, or it would run on with no way to reach it from this
    // handle. The self-check above keeps a self-move from cancelling its own call.
    Cancel();
    state_ = std::move(o.state_);
  }
  return *this;
}

// An empty handle is neither pending nor done.
bool HttpCall::Pending() const { return state_ && !state_->done; }

bool HttpCall::Done() const { return state_ && state_->done; }

const HttpResponse& HttpCall::Response() const { return ResponseOf(state_.get()); }

const HttpResponse& HttpCall::ResponseOf(const HttpCallState* state) {
  // Static, so that the reference returned for an empty handle stays valid.
  static const HttpResponse none{HttpFailure::Cancelled, "no request", 0, {}, {}};
  return state ? state->response : none;
}

void HttpCall::Cancel() {
  // Once done, the outcome stays as it is, so a Cancel from inside the call's own callback changes
  // nothing.
  if (!state_ || state_->done) return;
  if (state_->service)
    state_->service->Abort(*state_);
  else
    state_->Cancelled();
}

bool HttpCall::Awaiter::await_ready() const { return !state || state->done; }

void HttpCall::Awaiter::await_suspend(Routine::Handle h) const {
  // The condition holds its own reference, so the state outlives the HttpCall. World::Frame polls
  // before it ticks the scheduler, so the routine goes on in the frame of the hand-over. A cancel
  // sets done as well and wakes it.
  h.promise().wait = WaitRequest{WaitRequest::Kind::Until, 0, 0, [s = state] { return s->done; }, {}, false};
}

HttpResponse HttpCall::Awaiter::await_resume() const { return HttpCall::ResponseOf(state.get()); }

// --- HttpService ----------------------------------------------------------------------------

HttpService::HttpService(Settings settings, Log* log) : settings_(std::move(settings)), log_(log) {
  InitLibraryOnce();
  multi_ = curl_multi_init();
}

HttpService::~HttpService() {
  for (auto* list : {&running_, &finished_}) {
    for (auto& call : *list) {
      // Transfers must leave the multi handle before it is cleaned up below. Handles still held
      // elsewhere then read Cancelled and no longer point to this service.
      Detach(*call);
      call->Cancelled();
    }
    list->clear();
  }
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

HttpService& HttpService::For(World& world) {
  if (auto* s = world.services().Find<HttpService>()) return *s;
  return world.services().Emplace<HttpService>(&world.log());
}

HttpCall HttpService::Send(HttpRequest request, HttpDone onDone, std::weak_ptr<void> owner) {
  auto call = std::make_shared<HttpCallState>();
  call->service = this;
  call->request = std::move(request);
  call->onDone = std::move(onDone);
  call->hasOwner = !owner.expired();
  call->owner = std::move(owner);
  call->maxBodyBytes = settings_.maxBodyBytes;
  // Offline is tested first, so a malformed request sent while offline reports Connect, not Other.
  if (offline_)
    Finish(call, HttpFailure::Connect, "offline: the network is off");
  else if (auto why = Refusal(call->request))
    Finish(call, HttpFailure::Other, "refused: " + *why);
  else
    Start(call);
  return HttpCall(call);
}

void HttpService::Start(const std::shared_ptr<HttpCallState>& call) {
  // From here on a failure goes through Finish, whose Detach frees whatever had been set up by
  // then.
  if (!multi_ || !(call->easy = curl_easy_init())) {
    Finish(call, HttpFailure::Other, "the transfer could not be set up");
    return;
  }
  if (!Configure(*call, settings_)) {
    Finish(call, HttpFailure::Other, "the transfer refused an option");
    return;
  }
  if (curl_multi_add_handle(Multi(multi_), call->easy) != CURLM_OK) {
    Finish(call, HttpFailure::Other, "the transfer could not be started");
    return;
  }
  running_.push_back(call);
}

// The handle goes before the header list it points to. Both pointers are nulled, so a second call
// does nothing.
void HttpService::Detach(HttpCallState& call) {
  if (call.easy) {
    if (multi_) curl_multi_remove_handle(Multi(multi_), call.easy);
    curl_easy_cleanup(call.easy);
    call.easy = nullptr;
  }
  if (call.headerList) {
    curl_slist_free_all(call.headerList);
    call.headerList = nullptr;
  }
}

void HttpService::Finish(const std::shared_ptr<HttpCallState>& call, HttpFailure failure, std::string error) {
  Detach(*call);
  auto& r = call->response;
  r.failure = failure;
  r.error = std::move(error);
  // A failure carries no partial answer: status, body and headers received so far are dropped.
  if (failure != HttpFailure::None) {
    r.status = 0;
    r.body.clear();
    r.headers.clear();
  }
  auto keep = call;  // `call` may be the very entry erased below
  Erase(running_, *keep);
  // done is still false here, so the call counts as pending and can be cancelled until Deliver
  // takes it.
  finished_.push_back(std::move(keep));
}

void HttpService::Abort(HttpCallState& call) {
  Detach(call);
  call.Cancelled();
  // The call may be in either list, or in neither while Deliver walks its own; there the done flag
  // makes Deliver skip it.
  Erase(running_, call);
  Erase(finished_, call);
}

void HttpService::Poll() {
  if (running_.empty() && finished_.empty()) return;
  if (polling_) return;  // a completion callback that polls again gets nothing new
  polling_ = true;
  if (!running_.empty()) {
    // Dropped before the transfers move on, so a call whose owner has gone gets no further work.
    DropOrphans();
    int stillRunning = 0;
    curl_multi_perform(Multi(multi_), &stillRunning);
    Collect();
  }
  Deliver();
  polling_ = false;
}

void HttpService::DropOrphans() {
  for (std::size_t i = 0; i < running_.size();) {
    if (running_[i]->hasOwner && running_[i]->owner.expired()) {
      // Abort erases the list's reference while still using the call, so one is held here. The
      // next entry then moves into slot i, which is why i stays.
      auto keep = running_[i];
      Abort(*keep);
    } else {
      ++i;
    }
  }
}

void HttpService::Collect() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpCallState* raw = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
    const CURLcode rc = msg->data.result;  // read before the handle goes
    auto it = std::find_if(running_.begin(), running_.end(), [raw](const auto& p) { return p.get() == raw; });
    if (it == running_.end()) continue;
    auto call = *it;
    // This means only that the exchange completed: a 404 ends here too, with its status. The
    // status is read before Finish cleans up the handle.
    if (rc == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(call->easy, CURLINFO_RESPONSE_CODE, &status);
      call->response.status = static_cast<int>(status);
      Finish(call, HttpFailure::None, {});
    } else if (call->tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      Finish(call, HttpFailure::TooLarge,
             "the answer is over the limit of " + std::to_string(call->maxBodyBytes) + " bytes");
    } else {
      std::string error = call->errorBuffer[0] ? call->errorBuffer : curl_easy_strerror(rc);
      Finish(call, FailureOf(rc), std::move(error));
    }
  }
}

void HttpService::Deliver() {
  // Callbacks may send or cancel requests. Those change finished_, not the list being walked, and
  // new outcomes wait for the next Poll.
  delivering_.swap(finished_);
  for (auto& call : delivering_) {
    if (call->done) continue;  // cancelled by an earlier callback of this poll
    if (call->hasOwner && call->owner.expired()) {
      call->Cancelled();
      continue;
    }
    call->done = true;
    call->service = nullptr;
    // Moved out so that the callback and its captures go after this one run. A callback that
    // captured its own HttpCall would otherwise keep the state alive in a cycle.
    auto onDone = std::move(call->onDone);
    call->onDone = nullptr;
    if (!onDone) continue;
    // An exception let out here would skip the remaining calls and leave polling_ set, so that
    // later polls return at once.
    try {
      onDone(call->response);
    } catch (...) {
      if (log_) log_->Failure("HTTP completion callback", std::current_exception());
    }
  }
  delivering_.clear();
}

void HttpService::SetOffline(bool offline) {
  offline_ = offline;
  if (!offline) return;
  // Finish takes the front entry out, so the loop ends. Calls already in finished_ keep their
  // outcome, and going back online restarts nothing.
  while (!running_.empty()) {
    auto call = running_.front();
    Finish(call, HttpFailure::Connect, "offline: the network went away");
  }
}

}  // namespace qor::platform
