/*
 * Sends the class server's requests and turns each answer into a result record. A public method
 * tidies its arguments and hands copies to a coroutine, which builds the request, waits for the
 * answer across frames, lets the matching outcome function judge it and passes the result to the
 * callback. The outcome functions test in a fixed order, transport failure first, and the first
 * match decides. An absent package goes to a routine that reports the refusal without a request.
 */
#include "system/ClassSystem/HttpQorApi.h"

#include <utility>

#include "platform/core/World.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/HttpService.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/QorApiMessages.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/SessionPackageJson.h"

namespace qor {

using platform::HttpCall;
using platform::HttpFailure;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpService;
using platform::Log;
using platform::Routine;
using platform::World;

namespace {

using namespace QorApiMessages;

// Fixed characters instead of std::isspace, which depends on the locale and is undefined for a
// negative char, as a UTF-8 byte can be.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool Is2xx(int status) { return status >= 200 && status <= 299; }

// A completed request that did not bring an answer with a status. A call cancelled because
// its service went away brought none either.
bool TransportFailed(const HttpResponse& r) { return r.failure != HttpFailure::None; }

std::string TransportError(const HttpResponse& r) {
  return r.error.empty() ? std::string(platform::HttpFailureName(r.failure)) : r.error;
}

// "mobil", "wifi", "ingen" or "?".
std::string NetworkState() { return QorTrace::Network(); }

// A failure to write the note is ignored.
void TraceNote(std::string_view kind, const std::string& detail) {
  // An exception leaving here would end the session routine before it reached onDone, and the
  // caller would not hear of the failure.
  try {
    QorTrace::Note(kind, detail);
  } catch (...) {
  }
}

// A body for the log: the token that was sent masked, cut at a character boundary.
std::string LoggedBody(std::string body, const std::string& token) {
  // Masking comes before the cut, or a token lying across the limit would leave its first part
  // readable. An empty token (pupil not joined) is skipped because find matches it at every
  // position. The search resumes 7 characters on, the length of "[token]", so the inserted text is
  // not searched again.
  if (!token.empty())
    for (auto at = body.find(token); at != std::string::npos; at = body.find(token, at + 7))
      body.replace(at, token.size(), "[token]");
  if (body.size() <= HttpQorApi::kMaxLoggedBodyBytes) return body;
  // body[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back:
  // with a two-byte letter at 999 and 1000, cut goes from 1000 to 999 and the whole letter is left
  // out.
  std::size_t cut = HttpQorApi::kMaxLoggedBodyBytes;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return body.substr(0, cut) + "... (" + std::to_string(body.size()) + " bytes)";
}

// A join answer's body may hold a new participant token that nothing here knows yet: only its
// length goes to the log.
std::string WithheldBody(const std::string& body) {
  return body.empty() ? std::string() : std::string("[").append(std::to_string(body.size())).append(" bytes withheld]");
}

HttpRequest Request(HttpMethod method, std::string url, double timeoutSeconds) {
  HttpRequest r;
  r.method = method;
  r.url = std::move(url);
  r.timeoutSeconds = timeoutSeconds;
  return r;
}

// ---- outcome tables (first matching row) ----

JoinResult JoinOutcome(const HttpResponse& r, Log& log) {
  if (TransportFailed(r)) return JoinResult::Fail(NoConnection);
  switch (r.status) {
    case 401: return JoinResult::Fail(SignedOut);
    case 404: return JoinResult::Fail(UnknownCode);
    case 410: return JoinResult::Fail(EventOver);
    case 429: return JoinResult::Fail(TooMany);
    default: break;
  }
  if (Is2xx(r.status)) {
    std::string error;
    auto answer = QorApiJson::ReadJoinResponse(r.body, &error);
    if (!answer) log.Warning("[QOR] Could not read the answer: " + error);
    // An answer that parses but has no class object fails too, so an Ok result carries a
    // classInfo.
    if (!answer || !answer->classInfo) return JoinResult::Fail(Unexpected);
    return JoinResult::Ok(std::move(*answer));
  }
  log.Warning("[QOR] /join answered " + std::to_string(r.status) + ": " + WithheldBody(r.body));
  return JoinResult::Fail(JoinOther);
}

QuizSetResult QuizSetOutcome(const HttpResponse& r, const std::string& storyId, const std::string& token, Log& log) {
  if (TransportFailed(r)) return QuizSetResult::Fail(QorApiMessages::QuizNoConnection);
  // 204 lies in the 2xx range and must be caught first: its empty body would otherwise be reported
  // as an unreadable set.
  if (r.status == 204) return QuizSetResult::Current();
  if (Is2xx(r.status)) {
    std::string error;
    auto set = QorApiJson::ReadQuizSet(r.body, &error);
    if (!set) log.Warning("[QOR] Could not read the quiz set: " + error);
    if (!set || set->questions.empty()) return QuizSetResult::Fail("empty set");
    if (set->story_id.empty()) set->story_id = storyId;
    return QuizSetResult::Ok(std::move(*set));
  }
  const std::string status = std::to_string(r.status);
  log.Warning("[QOR] /quiz-sets answered " + status + ": " + LoggedBody(r.body, token));
  return QuizSetResult::Fail("server answered " + status);
}

// The flag given to Fail is what the queue goes by: true (retry) for a lost connection or a status
// such as 500, false when the server rejected the package with 422 or its 2xx answer could not be
// read.
SessionResult SessionOutcome(const HttpResponse& r, const std::string& token, Log& log) {
  if (TransportFailed(r)) {
    const std::string network = NetworkState();
    const std::string error = TransportError(r);
    log.Warning("[QOR] /sessions failed via " + network + ": " + error);
    TraceNote("netfail", "sessions via " + network + ": " + error);
    return SessionResult::Fail(SessionOffline, true);
  }
  // 401 and 422 need their own rows ahead of the general non-2xx test, which would mark them for a
  // retry.
  if (r.status == 401) return SessionResult::SignedOut(SignedOut);
  if (r.status == 422) {
    log.Warning("[QOR] /sessions rejected the package: " + LoggedBody(r.body, token));
    return SessionResult::Fail(Rejected, false);
  }
  if (!Is2xx(r.status)) {
    log.Warning("[QOR] /sessions answered " + std::to_string(r.status) + ": " + LoggedBody(r.body, token));
    return SessionResult::Fail(SessionOther, true);
  }
  if (r.body.empty()) return SessionResult::Fail(Unexpected, false);
  std::string error;
  auto answer = QorApiJson::ReadSessionResponse(r.body, &error);
  if (!answer) {
    log.Warning("[QOR] Could not read the sessions answer: " + error);
    return SessionResult::Fail(Unexpected, false);
  }
  return SessionResult::Ok(std::move(*answer));
}

// ---- the routines: all they need comes in by value, so they outlive a change of Api ----

Routine JoinRoutine(HttpQorApi::Settings settings, JoinRequest join, JoinDone onDone) {
  // Taken once, before the wait, so the request and the later log lines use the same world.
  World& world = World::Current();
  HttpRequest request = Request(HttpMethod::Post, settings.baseUrl + "/join", settings.timeoutSeconds);
  request.headers = {{"Content-Type", "application/json"}, {"User-Agent", HttpQorApi::UserAgent}};
  request.body = QorApiJson::Write(join);
  HttpCall call = HttpService::For(world).Send(std::move(request));
  const HttpResponse response = co_await call;
  const JoinResult result = JoinOutcome(response, world.log());
  // Calling an empty std::function throws, so the test lets a caller pass no callback.
  if (onDone) onDone(result);
}

Routine QuizSetRoutine(HttpQorApi::Settings settings, std::string storyId, int haveVersion, QuizSetDone onDone) {
  World& world = World::Current();
  // Kept across the wait: the membership can change meanwhile, and the log must mask the token
  // that was sent, not the one then current.
  const std::string token = ClassSession::ParticipantToken();
  // Only the story name needs escaping, since a space or '&' in it would break the query; the
  // version is digits with at most a minus sign.
  HttpRequest request = Request(HttpMethod::Get,
                                settings.baseUrl + "/quiz-sets?story_id=" + HttpQorApi::EscapeQuery(storyId) +
                                    "&have_version=" + std::to_string(haveVersion),
                                settings.timeoutSeconds);
  request.headers = {{"Authorization", "Bearer " + token}, {"User-Agent", HttpQorApi::UserAgent}};
  HttpCall call = HttpService::For(world).Send(std::move(request));
  const HttpResponse response = co_await call;
  const QuizSetResult result = QuizSetOutcome(response, storyId, token, world.log());
  if (onDone) onDone(result);
}

Routine SessionRoutine(HttpQorApi::Settings settings, SessionPackage package, SessionDone onDone) {
  World& world = World::Current();
  const std::string token = ClassSession::ParticipantToken();
  HttpRequest request = Request(HttpMethod::Post, settings.baseUrl + "/sessions", settings.timeoutSeconds);
  request.headers = {{"Content-Type", "application/json; charset=utf-8"},
                     {"Authorization", "Bearer " + token},
                     {"User-Agent", HttpQorApi::UserAgent}};
  request.body = SessionPackageJson::Write(package);
  HttpCall call = HttpService::For(world).Send(std::move(request));
  const HttpResponse response = co_await call;
  const SessionResult result = SessionOutcome(response, token, world.log());
  if (onDone) onDone(result);
}

// Gives an absent package the same course as a real one: a routine whose outcome arrives through
// onDone. With nothing to await, co_return is what makes this function a coroutine.
Routine RefusedRoutine(SessionDone onDone) {
  World::Current().log().Warning("[QOR] /sessions: no package to send");
  if (onDone) onDone(SessionResult::Fail(EmptyPackage, false));
  co_return;
}

}  // namespace

HttpQorApi::Settings HttpQorApi::ForServer(std::string_view serverAddress) {
  // White space goes first, because a blank after the last slash would hide it from the loop: "
  // host// " becomes "host/api/v1".
  std::string address = Trim(serverAddress);
  while (!address.empty() && address.back() == '/') address.pop_back();
  Settings s;
  s.baseUrl = address + ApiPath;
  return s;
}

Routine HttpQorApi::Join(std::string code, std::string username, JoinDone onDone) {
  // The routine gets its own copy of settings_, as it may still be waiting when this object is
  // gone. The name keeps its case; only the code is lower-cased.
  return JoinRoutine(settings_, JoinRequest{NormaliseCode(code), Trim(username)}, std::move(onDone));
}

Routine HttpQorApi::GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) {
  return QuizSetRoutine(settings_, std::move(storyId), haveVersion, std::move(onDone));
}

Routine HttpQorApi::PostSession(std::optional<SessionPackage> package, SessionDone onDone) {
  if (!package) return RefusedRoutine(std::move(onDone));
  return SessionRoutine(settings_, std::move(*package), std::move(onDone));
}

std::string HttpQorApi::EscapeQuery(std::string_view text) {
  return platform::PercentEncode(text);
}

std::string HttpQorApi::Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string HttpQorApi::NormaliseCode(std::string_view code) {
  // Bytes outside A to Z pass unchanged, those of UTF-8 letters included: " AB3Ø " becomes "ab3Ø".
  std::string out = Trim(code);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qor
