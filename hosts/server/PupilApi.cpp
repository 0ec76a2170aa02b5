// The pupil API under /api/v1, as the app's HttpQorApi and QorTrace speak it: join a class
// with its code, fetch a story's quiz set, post a run's package, post trace batches.
//
// Every answer is JSON; failures carry a Danish "message". A package is judged by the server's
// own scoring (Scoring.h) before it is stored; a post answered 2xx is committed.
#include <httplib.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "ClientAddress.h"
#include "Routes.h"
#include "Scoring.h"
#include "Secrets.h"
#include "ServerTime.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

namespace qor::server {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// NewToken yields 64 hexadecimal digits, so 128 leaves room; anything longer counts as no token
// and is never hashed or looked up.
constexpr std::size_t kMaxTokenLength = 128;
constexpr std::size_t kMaxCodeLength = 32;

void Answer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, kJson);
}

// The replace handler matters when the text carries bytes that are not valid UTF-8, such as a
// class name put into a message: dump would otherwise throw, while here the bad bytes become
// U+FFFD.
void Message(httplib::Response& res, int status, const std::string& message) {
  Answer(res, status, nlohmann::json{{"message", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Stands for a failing store, so the client can tell "try again" from a refusal that a repeat
// would not change.
void Unavailable(httplib::Response& res) {
  res.set_header("Retry-After", "5");
  Message(res, 503, "Serveren kan ikke gemme lige nu. Prøv igen om lidt.");
}

// True means the 413 is already written and the caller must return at once. A body of exactly
// `limit` bytes passes.
bool TooLarge(const httplib::Request& req, httplib::Response& res, std::size_t limit) {
  if (req.body.size() <= limit) return false;
  Message(res, 413, "Forespørgslen er for stor.");
  return true;
}

// The bearer token of the request, or empty text when it has none of a plausible form.
std::string BearerToken(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // The scheme is matched with its capital B and one space; "Bearer " with nothing after it gives
  // empty text as well.
  if (h.size() <= kBearer.size() || h.compare(0, kBearer.size(), kBearer) != 0) return {};
  std::string token = h.substr(kBearer.size());
  if (token.size() > kMaxTokenLength) return {};
  return token;
}

// One instance serves all worker threads. It keeps no state between requests, only references, so
// the store and the options must outlive the server that holds the handlers.
class PupilApi {
 public:
  PupilApi(Store& store, const ServiceOptions& options) : store_(store), options_(options) {}

  // Trades a class code for a participant token. The plain token exists only here and in the
  // answer; the store gets its hash, so a pupil who loses the token has to join again.
  void Join(const httplib::Request& req, httplib::Response& res) {
    if (TooLarge(req, res, options_.maxPackageBytes)) return;
    const auto body = QorApiJson::ReadJoinRequest(req.body);
    if (!body) return Message(res, 400, "Forespørgslen kunne ikke læses.");
    const std::string code = Secrets::NormaliseCode(body->code);
    // A code that cannot exist gets the same answer as an unknown one, and the store is not asked.
    if (code.empty() || code.size() > kMaxCodeLength) return Message(res, 404, "Koden findes ikke.");
    const std::string token = Secrets::NewToken();
    const JoinOutcome out = store_.Join(code, Scoring::CleanName(body->username), Secrets::HashToken(token),
                                        ClientAddress(req, options_.trustedProxies), NowMs(),
                                        options_.joinLimits);
    switch (out.status) {
      case StoreStatus::Ok: break;
      case StoreStatus::NotFound: return Message(res, 404, "Koden findes ikke.");
      case StoreStatus::Closed: return Message(res, 410, "Konkurrencen er slut for den klasse.");
      case StoreStatus::Limited:
        res.set_header("Retry-After", "60");
        return Message(res, 429, "For mange forsøg. Vent et øjeblik.");
      default: return Unavailable(res);
    }
    ClassJoinResponse answer;
    answer.participant_id = static_cast<int>(out.participantId);
    answer.participant_token = token;
    answer.accepted_username = out.acceptedName;
    answer.classInfo = ClassInfo{out.classInfo.name, out.classInfo.school};
    answer.event = EventInfo{out.classInfo.eventName, out.classInfo.endsAt};
    // The body holds the plain token, so no cache on the way may keep it.
    res.set_header("Cache-Control", "no-store");
    Answer(res, 200, QorApiJson::Write(answer));
  }

  // Sends a story's quiz set only when it is newer than the one the phone has.
  void QuizSet(const httplib::Request& req, httplib::Response& res) {
    StoreStatus status = StoreStatus::Failed;
    const auto pupil = Pupil(req, &status);
    // Test Failed before the missing pupil: a store failure answered as 401 would tell a pupil
    // with a good token that they are signed out.
    if (status == StoreStatus::Failed) return Unavailable(res);
    if (!pupil) return Message(res, 401, "Du er ikke logget på klassen længere.");
    const std::string story = req.get_param_value("story_id");
    if (story.empty() || story.size() > Scoring::kMaxStoryIdLength) return Message(res, 400, "story_id mangler.");
    int have = 0;
    if (req.has_param("have_version")) {
      const std::string v = req.get_param_value("have_version");
      // The number must fill the whole parameter: "12a" stops at the a, so end falls short and the
      // answer is 400. Empty text and values beyond int set ec instead.
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), have);
      if (ec != std::errc() || end != v.data() + v.size()) return Message(res, 400, "have_version er ikke et tal.");
    }
    const auto set = store_.QuizSet(story, &status);
    if (status == StoreStatus::Failed) return Unavailable(res);
    if (!set) return Message(res, 404, "Der er ingen quiz til den historie.");
    // With have_version=3, version 3 gives 204 without a body and version 4 gives the JSON. A
    // phone that sends no version counts as having 0, so stored versions must start at 1 to be
    // delivered.
    if (set->version <= have) {
      res.status = 204;
      return;
    }
    Answer(res, 200, set->json);
  }

  // Judges a package and stores it under the token's pupil. There is no lookup before Submit,
  // which is given the token's hash and reports Unauthorized itself; only a rejected package needs
  // FindParticipant, as it never reaches Submit.
  void Session(const httplib::Request& req, httplib::Response& res) {
    if (TooLarge(req, res, options_.maxPackageBytes)) return;
    const std::string token = BearerToken(req);
    if (token.empty()) return Message(res, 401, "Du er ikke logget på klassen længere.");
    const auto package = SessionPackageJson::Read(req.body);
    if (!package) return Message(res, 400, "Pakken kunne ikke læses.");
    const std::string hash = Secrets::HashToken(token);
    const ScoredPackage scored = Scoring::Judge(*package, NowMs());
    if (scored.rejection) {
      // A pupil who is signed out hears that first: the phone keeps the package for the next join.
      StoreStatus status = StoreStatus::Failed;
      const auto pupil = store_.FindParticipant(hash, &status);
      if (status == StoreStatus::Failed) return Unavailable(res);
      if (!pupil || pupil->revoked) return Message(res, 401, "Du er ikke logget på klassen længere.");
      return Message(res, 422, *scored.rejection);
    }
    const SubmitOutcome out = store_.Submit(hash, scored.run);
    switch (out.status) {
      case StoreStatus::Ok: break;
      case StoreStatus::Unauthorized: return Message(res, 401, "Du er ikke logget på klassen længere.");
      // 422 and not 401, because the token is fine and it is the run that belongs to someone else.
      case StoreStatus::Conflict: return Message(res, 422, "Løbet hører til en anden elev.");
      default: return Unavailable(res);
    }
    SessionResponse answer;
    answer.session_id = scored.run.sessionId;
    answer.points = out.points;
    // A final package sent twice, say after a lost answer, is still accepted and gets the same
    // message as the first time. AfterFinal and ClassClosed also answer 200, but with accepted
    // false.
    answer.accepted = out.kind == SubmitKind::Stored || out.kind == SubmitKind::RepeatedFinal;
    // There is no default, so a new SubmitKind needs its own case here to get a message.
    switch (out.kind) {
      case SubmitKind::Stored:
        answer.message = scored.run.final ? std::to_string(out.points) + " point sendt til " + out.className
                                          : std::string("Mellemresultat gemt.");
        break;
      case SubmitKind::RepeatedFinal:
        answer.message = std::to_string(out.points) + " point sendt til " + out.className;
        break;
      case SubmitKind::AfterFinal: answer.message = "Løbet er allerede afsluttet."; break;
      case SubmitKind::ClassClosed: answer.message = "Konkurrencen er slut for den klasse."; break;
    }
    Answer(res, 200, QorApiJson::Write(answer));
  }

  // Keeps a batch of trace data exactly as posted; only session_id, seq and final are read out of
  // it. The body limit here is the server-wide one, not maxPackageBytes.
  void Trace(const httplib::Request& req, httplib::Response& res) {
    // The last argument turns exceptions off: broken JSON comes back as a discarded value.
    const auto j = nlohmann::json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Message(res, 400, "Sporet kunne ikke læses.");
    const auto id = j.find("session_id");
    const auto seq = j.find("seq");
    // The type checks must come before get, which throws on a wrong type. 3.0 is refused as a
    // non-integer, and 18446744073709551615 turns into -1 as int64 and fails the sign check.
    if (id == j.end() || !id->is_string() || seq == j.end() || !seq->is_number_integer() ||
        seq->get<std::int64_t>() < 0)
      return Message(res, 400, "Sporet mangler session_id eller seq.");
    TraceRecord t;
    t.sessionId = id->get<std::string>();
    if (t.sessionId.empty() || t.sessionId.size() > Scoring::kMaxSessionIdLength)
      return Message(res, 400, "Sporets session_id er ikke gyldigt.");
    t.seq = seq->get<std::int64_t>();
    const auto fin = j.find("final");
    // A missing final, or one that is not a boolean, counts as false and does not refuse the
    // batch.
    t.final = fin != j.end() && fin->is_boolean() && fin->get<bool>();
    StoreStatus status = StoreStatus::Failed;
    // The token is optional here and status is not looked at: with no token, a revoked one or a
    // failed lookup the trace is stored all the same, just without a participant id.
    if (const auto pupil = Pupil(req, &status); pupil) t.participantId = pupil->id;
    t.body = req.body;
    if (store_.StoreTrace(t) != StoreStatus::Ok) return Unavailable(res);
    Answer(res, 200, R"({"ok":true})");
  }

  // Asks the store as well, so 200 means that both the process and its database answer.
  void Health(httplib::Response& res) {
    if (store_.Ping() != StoreStatus::Ok) return Answer(res, 503, R"({"status":"database unavailable"})");
    Answer(res, 200, R"({"status":"ok"})");
  }

 private:
  // The pupil of the request's token when it is known and not revoked. *status is Failed only
  // when the store failed.
  std::optional<Participant> Pupil(const httplib::Request& req, StoreStatus* status) {
    const std::string token = BearerToken(req);
    // Callers start with status at Failed, so it must be set here; otherwise a request without a
    // token would get 503 instead of 401.
    if (token.empty()) {
      *status = StoreStatus::NotFound;
      return std::nullopt;
    }
    auto pupil = store_.FindParticipant(Secrets::HashToken(token), status);
    // Revoked looks like unknown to the callers, and status stays as the store set it, so this
    // ends as 401 in QuizSet.
    if (pupil && pupil->revoked) return std::nullopt;
    return pupil;
  }

  Store& store_;
  const ServiceOptions& options_;
};

}  // namespace

void AddPupilApi(httplib::Server& server, Store& store, const ServiceOptions& options, AccessLog&) {
  // Each handler holds a copy of the shared pointer, which keeps the object alive after this
  // function returns and for as long as the server has its routes.
  auto api = std::make_shared<PupilApi>(store, options);
  server.Post("/api/v1/join", [api](const httplib::Request& q, httplib::Response& r) { api->Join(q, r); });
  server.Get("/api/v1/quiz-sets", [api](const httplib::Request& q, httplib::Response& r) { api->QuizSet(q, r); });
  server.Post("/api/v1/sessions", [api](const httplib::Request& q, httplib::Response& r) { api->Session(q, r); });
  server.Post("/api/v1/debug/trace", [api](const httplib::Request& q, httplib::Response& r) { api->Trace(q, r); });
  server.Get("/health", [api](const httplib::Request&, httplib::Response& r) { api->Health(r); });
  server.Get("/api/v1/health", [api](const httplib::Request&, httplib::Response& r) { api->Health(r); });
}

}  // namespace qor::server
