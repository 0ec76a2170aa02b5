/*
 * Turns a run's samples, events and log lines into JSON text, holds them in three capped buffers
 * and posts them in batches. Begin resets the state and starts a loop that lives on across runs;
 * Sample, Note and LogLine add entries while the run is going, and End asks for a final batch. The
 * loop, FlushNow and End all go through Send, which copies the buffered entries into a request and
 * removes them only after a successful answer, so the entries of a failed batch go along with the
 * next one.
 */
#include "system/ClassSystem/QorTrace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <utility>

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Settings.h"
#include "platform/text/Format.h"
#include "platform/text/NumberText.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/ClassSystem/QorScore.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/Shared/PauseQuery.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpService;
using platform::Routine;
using platform::World;

namespace {

// Column names for the rows Sample writes, in the same order, so the two must change together. s1
// to s5 are the speeds of modes 1 to SpeedModes::Count; another mode needs another name here.
constexpr const char* kFields =
    R"(["t","dt","m","total_m","speed","cruising","challenge_speed","paused","s1","s2","s3","s4","s5"])";
constexpr const char* kNoHandler = "ingen handler";

// The step-sensor status text, or nothing when no handler is there to tell it.
std::optional<std::string> SensorStatus() {
  std::string status = PedometerAndroidMotionDetector::SensorStatus();
  if (status.empty() || status == kNoHandler) return std::nullopt;
  return status;
}

const platform::DeviceInfo* Device() { return World::Current().services().Find<platform::DeviceInfo>(); }

// The membership without creating a save manager from inside a trace call.
const SavedClassData* Membership() {
  const auto* manager = platform::SingleInstance<SaveGameManager>::Get();
  return manager ? &manager->savedData.savedClassData : nullptr;
}

std::string LocalClock(UtcClock::Time utc) {
  const std::time_t t = std::chrono::system_clock::to_time_t(utc);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

// Compared field by field as plain text, which works because OriginOf lower-cases scheme and host
// and fills in the default port.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// scheme://host[:port] of an http(s) address, the default port made explicit; none for
// anything else (user info in the address included: it never names the API's origin).
std::optional<Origin> OriginOf(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  Origin o;
  o.scheme = Lower(url.substr(0, colon));
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty() || rest.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = rest, port;
  // A bracketed IPv6 address has colons of its own, so its port is looked for only behind the
  // closing bracket: "[::1]:8080" gives host "[::1]" and port "8080".
  if (rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else if (const auto c = rest.rfind(':'); c != std::string_view::npos) {
    host = rest.substr(0, c);
    port = rest.substr(c + 1);
  }
  if (host.empty()) return std::nullopt;
  if (!std::all_of(port.begin(), port.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
  o.host = Lower(host);
  o.port = port.empty() ? (o.scheme == "https" ? "443" : "80") : std::string(port);
  return o;
}

}  // namespace

QorTrace::State& QorTrace::state() { return World::Current().Static<State>(); }

platform::RoutineHandle QorTrace::Run(Routine routine) {
  return QorRunner::Run(std::move(routine));
}

// ---- text ----

void QorTrace::AppendF(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Fixed notation with `decimals` places rounds the exact binary value, ties to even.
  std::array<char, 400> buf;
  // The buffer holds even the largest double, about 309 digits before the point, with the few
  // decimals used here. Should a number not fit, its shortest form is written instead.
  const auto r = platform::ToChars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) {
    out += platform::ShortestDouble(value);
    return;
  }
  char* end = r.ptr;
  // Zeros are cut only behind a decimal point; with 0 decimals the same loop would turn 100 into
  // 1. The point stops the loop, so 3.00 ends as 3.
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  const std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
  // A small negative value can round to zero: -0.04 with one decimal gives -0.0, is cut to -0 and
  // written as 0.
  out += text == "-0" ? std::string_view("0") : text;
}

std::string QorTrace::F(double value, int decimals) {
  std::string out;
  AppendF(out, value, decimals);
  return out;
}

void QorTrace::AppendQuote(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // The control test needs the unsigned value: where char is signed, the bytes of UTF-8 letters
    // are negative and would count as controls. As it is, they pass through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string QorTrace::Quote(std::string_view text) {
  std::string out;
  AppendQuote(out, text);
  return out;
}

// ---- endpoint and token ----

std::string QorTrace::EndpointFor(std::string_view apiBaseUrl) {
  std::string base(apiBaseUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Trailing slashes are gone by now, so a base ending in a slash matches too. The API path is cut
  // because EndpointPath brings its own.
  const std::string_view api = HttpQorApi::ApiPath;
  if (base.size() >= api.size() && std::string_view(base).substr(base.size() - api.size()) == api)
    base.resize(base.size() - api.size());
  return base + EndpointPath;
}

std::string QorTrace::Endpoint() {
  // Only the HTTP implementation has a server address to offer; with another one the empty result
  // makes Send return without posting.
  const auto* api = dynamic_cast<const HttpQorApi*>(&ClassSession::Api());
  return api ? EndpointFor(api->settings().baseUrl) : std::string();
}

bool QorTrace::MayPost() {
  const SavedClassData* member = Membership();
  return (member && member->joined) || IsDebugDevice();
}

bool QorTrace::MayCarryToken(std::string_view endpoint, std::string_view apiBaseUrl) {
  const auto to = OriginOf(endpoint);
  const auto api = OriginOf(apiBaseUrl);
  return to && api && to->scheme == "https" && *to == *api;
}

// ---- buffers ----

void QorTrace::Append(Buffer& buffer, std::string json, std::size_t cap) {
  // The three buffers share one counter, which Begin does not reset, so a new run's entries never
  // reuse the numbers of a batch still on its way. Past the cap the oldest entries go first.
  auto& s = state();
  buffer.push_back(Entry{s.nextNumber++, std::move(json)});
  while (buffer.size() > cap) buffer.pop_front();
}

// Only notes how far the buffer reaches; the entries stay until the server has accepted them. The
// 0 for an empty buffer matches no entry, as numbering starts at 1.
QorTrace::Taken QorTrace::Take(const Buffer& buffer) {
  return Taken{buffer.size(), buffer.empty() ? 0 : buffer.back().number};
}

// Relies on numbers rising from front to back. If a batch carried 5 to 9 and the cap has since
// dropped 5 and 6 while 10 came in, a lastNumber of 9 removes 7 to 9 and leaves 10.
void QorTrace::RemoveUpTo(Buffer& buffer, std::uint64_t lastNumber) {
  while (!buffer.empty() && buffer.front().number <= lastNumber) buffer.pop_front();
}

bool QorTrace::AnythingBuffered() {
  const auto& s = state();
  return !s.samples.empty() || !s.events.empty() || !s.logLines.empty();
}

double QorTrace::Elapsed() {
  return std::chrono::duration<double>(UtcClock::Now() - state().startedUtc).count();
}

std::string QorTrace::EventJson(std::string_view kind, std::string_view detail) {
  std::string json = "[";
  AppendF(json, Elapsed(), 1);
  json += ',';
  AppendQuote(json, kind);
  json += ',';
  AppendQuote(json, detail);
  json += ']';
  return json;
}

// ---- the run ----

void QorTrace::Begin(std::string_view session, std::string_view storyId, int difficulty) {
  auto& s = state();
  if (!s.enabled) return;
  s.sessionId = std::string(session);
  s.startedUtc = UtcClock::Now();
  s.seq = 0;
  s.totalMetres = s.totalSeconds = 0;
  // Entries an earlier run left unsent are discarded, because a batch names a single session.
  s.samples.clear();
  s.events.clear();
  s.logLines.clear();
  // Must come before the notes below, since Note drops everything while no run is going. The start
  // time has to be set by then too, because Elapsed counts from it.
  s.running = true;
  Note("begin", std::string(storyId) + " difficulty " + std::to_string(difficulty));
  if (auto status = SensorStatus()) Note("sensor", *status);
  // The loop never returns, so it is started once and serves later runs as well; starting it again
  // would leave two running side by side.
  if (!s.loopStarted) {
    s.loopStarted = true;
    Run(BatchLoop());
  }
}

void QorTrace::End(const std::optional<SessionPackage>& package) {
  auto& s = state();
  if (!s.enabled || !s.running) return;
  std::string detail = "no package";
  if (package) {
    const auto& p = *package;
    const double distance = p.activity.distance_m;
    detail = std::string("completed=") + (p.session.chapter_completed ? "True" : "False") +
             " base=" + platform::FixedPoint(p.score.base_points, 2) +
             " factor=" + platform::FixedPoint(p.score.quiz_factor, 1) + " points=" + std::to_string(p.score.points) +
             " distance=" + (std::isfinite(distance) ? platform::FixedPoint(distance, 1) : std::string("?")) +
             " duration=" + std::to_string(p.activity.duration_s);
  }
  // Noted while the run still counts as running, or Note would drop it. The final Send does not
  // look at the running flag.
  Note("end", detail);
  s.running = false;
  Run(Send(true));
}

void QorTrace::Sample(const TrackingData& data) {
  auto& s = state();
  if (!s.enabled || !s.running) return;
  // A manual pause is tested first, so it shows as 2 even when IsPaused also holds.
  const int paused = PauseQuery::IsManuallyPaused() ? 2 : PauseQuery::IsPaused() ? 1 : 0;
  // Totals grow only outside pauses, and a single NaN would spoil the sum for the rest of the run.
  // The row below still carries the raw values, with null for those not finite.
  if (paused == 0) {
    if (std::isfinite(data.Distance) && data.Distance > 0) s.totalMetres += data.Distance;
    if (std::isfinite(data.TimeDuration) && data.TimeDuration > 0) s.totalSeconds += data.TimeDuration;
  }
  std::string json;
  json.reserve(96);
  json += '[';
  AppendF(json, Elapsed(), 1);
  const double values[] = {data.TimeDuration, data.Distance};
  for (double v : values) {
    json += ',';
    AppendF(json, v, 2);
  }
  json += ',';
  AppendF(json, s.totalMetres, 1);
  const double speeds[] = {data.CurrentSpeed(), data.CruisingSpeed, data.ChallengeSpeed()};
  for (double v : speeds) {
    json += ',';
    AppendF(json, v, 2);
  }
  json += ',';
  json += static_cast<char>('0' + paused);
  for (int mode = 1; mode <= SpeedModes::Count; ++mode) {
    json += ',';
    AppendF(json, SpeedModes::SpeedOf(mode), 2);
  }
  json += ']';
  Append(s.samples, std::move(json), MaxBuffered);
}

void QorTrace::Note(std::string_view kind, std::string_view detail) {
  const auto& s = state();
  if (!s.enabled || !s.running) return;
  NoteDirect(kind, detail);
}

// Leaves out Note's running check, so Send can record a failed final batch after the run has
// ended.
void QorTrace::NoteDirect(std::string_view kind, std::string_view detail) {
  auto& s = state();
  Append(s.events, EventJson(kind, detail), MaxBuffered);
}

void QorTrace::LogLine(std::string_view line) {
  auto& s = state();
  if (!s.enabled || !s.running || !IsDebugDevice()) return;
  std::string json = "[";
  AppendF(json, Elapsed(), 1);
  json += ',';
  AppendQuote(json, line);
  json += ']';
  Append(s.logLines, std::move(json), MaxLogLines);
}

std::string QorTrace::Network() {
  const auto* device = Device();
  if (!device) return "?";
  if (!device->networkReachable) return "ingen";
  return device->cellular ? "mobil" : "wifi";
}

void QorTrace::MarkDebugDevice() {
  if (IsDebugDevice()) return;
  // Set in memory first, so the mark holds while the app runs even when the settings are absent or
  // cannot be saved.
  state().debugDevice = true;
  if (auto* settings = World::Current().services().Find<platform::Settings>()) {
    settings->SetInt(DebugDeviceKey, 1);
    if (!settings->Save()) World::Current().log().Warning("[QOR] The debug-phone mark could not be stored.");
  }
}

bool QorTrace::IsDebugDevice() {
  auto& s = state();
  // The stored mark is read once and the answer cached, a no included; after that only
  // MarkDebugDevice changes it.
  if (!s.debugDevice) {
    const auto* settings = World::Current().services().Find<platform::Settings>();
    s.debugDevice = settings && settings->GetInt(DebugDeviceKey, 0) == 1;
  }
  return *s.debugDevice;
}

std::string QorTrace::Status() {
  const auto& s = state();
  if (!s.enabled) return "log: slået fra";
  // Reads for example "log: 12 målinger, 3 linjer venter · sendt 14:05:09 (#4) · fejl 503".
  // Waiting events are not counted, and the error part disappears with the next successful batch.
  std::string out = "log: " + std::to_string(s.samples.size()) + " målinger, " + std::to_string(s.logLines.size()) +
                    " linjer venter";
  if (!s.lastSent.empty()) out += " · sendt " + s.lastSent;
  if (!s.lastError.empty()) out += " · fejl " + s.lastError;
  return out;
}

void QorTrace::FlushNow() {
  if (!AnythingBuffered() || state().sending) return;
  Run(Send(false));
}

// ---- batches ----

std::string QorTrace::BatchJson(int seq, bool final, std::size_t samples, std::size_t events, std::size_t logs) {
  const auto& s = state();
  const auto* device = Device();
  const SavedClassData* member = Membership();
  const bool joined = member && member->joined;
  std::string out;
  out.reserve(512 + 100 * samples + 40 * events + 80 * logs);
  out += "{\"session_id\":";
  AppendQuote(out, s.sessionId);
  out += ",\"seq\":" + std::to_string(seq);
  out += final ? ",\"final\":true" : ",\"final\":false";
  out += ",\"sent_at\":";
  AppendQuote(out, UtcClock::Iso8601(UtcClock::Now()));
  out += ",\"started_at\":";
  AppendQuote(out, UtcClock::Iso8601(s.startedUtc));
  out += ",\"story_id\":";
  AppendQuote(out, QorRun::StoryId());
  out += ",\"difficulty\":";
  AppendQuote(out, QorScore::DifficultyName(QorRun::Difficulty()));
  out += ",\"class_code\":";
  AppendQuote(out, joined ? member->code : std::string());
  out += ",\"username\":";
  AppendQuote(out, joined ? member->username : std::string());
  out += ",\"app_version\":";
  AppendQuote(out, device ? device->appVersion : std::string());
  out += ",\"platform\":";
  AppendQuote(out, device ? device->operatingSystem : std::string());
  out += ",\"device\":";
  AppendQuote(out, device ? device->deviceModel : std::string());
  out += ",\"totals\":{\"trace_m\":";
  AppendF(out, s.totalMetres, 1);
  out += ",\"trace_s\":";
  AppendF(out, s.totalSeconds, 1);
  out += ",\"run_m\":";
  AppendF(out, QorRun::DistanceM(), 1);
  out += ",\"run_s\":";
  AppendF(out, QorRun::DurationS(), 1);
  out += "},\"fields\":";
  out += kFields;
  out += ",\"speedmode\":" + std::to_string(SpeedModes::Active());
  out += ",\"net\":";
  AppendQuote(out, Network());
  if (auto sensor = SensorStatus()) {
    out += ",\"sensor\":";
    AppendQuote(out, *sensor);
  }
  // The key text brings the opening bracket along. The count is clamped to the buffer and taken
  // from the front, so it covers the oldest entries, the same ones Take measured.
  auto list = [&out](const char* key, const Buffer& buffer, std::size_t count) {
    out += key;
    count = std::min(count, buffer.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (i) out += ',';
      out += buffer[i].json;
    }
    out += ']';
  };
  list(",\"samples\":[", s.samples, samples);
  list(",\"events\":[", s.events, events);
  list(",\"log\":[", s.logLines, logs);
  out += '}';
  return out;
}

Routine QorTrace::BatchLoop() {
  for (;;) {
    // The wait comes first and the send below is awaited, so the next 30 s begin only once a batch
    // is done.
    co_await platform::WaitSecondsRealtime(FlushSeconds);
    const auto& s = state();
    if (!s.enabled || !s.running || s.sending || !AnythingBuffered()) continue;
    try {
      co_await Send(false);
    } catch (...) {
      // Send clears the sending flag at its end, which an exception skips; without the reset here
      // the loop would pass over all later rounds.
      World::Current().log().Failure("[QOR] A trace batch", std::current_exception());
      state().sending = false;
    }
  }
}

Routine QorTrace::Send(bool final) {
  // Steps of 0.25 s up to 17 s make at most 68 waits. The limit is longer than the 15 s request
  // timeout, so a batch in flight normally ends first.
  for (double waited = 0; state().sending && waited < MaxWaitSeconds; waited += WaitStepSeconds)
    co_await platform::WaitSecondsRealtime(WaitStepSeconds);
  // Tested after the wait, since the batch before may have emptied the buffers. A final batch goes
  // even when empty, so the server still gets its final mark.
  if (!AnythingBuffered() && !final) co_return;
  const std::string endpoint = Endpoint();
  if (endpoint.empty() || !MayPost()) co_return;

  World& world = World::Current();
  auto& s = state();
  // Nothing suspends between the wait and this line, so another Send on the same thread cannot
  // slip in and take the same entries.
  s.sending = true;
  const Taken samples = Take(s.samples), events = Take(s.events), logs = Take(s.logLines);
  // Counts attempts, not successes: if #4 fails, its entries travel again in #5.
  const int batch = ++s.seq;

  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = endpoint;
  request.timeoutSeconds = TimeoutSeconds;
  request.body = BatchJson(batch, final, samples.count, events.count, logs.count);
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"User-Agent", HttpQorApi::UserAgent}};
  const auto* api = dynamic_cast<const HttpQorApi*>(&ClassSession::Api());
  // A marked debug phone outside a class posts too, but without a token.
  const std::string token = ClassSession::IsJoined() ? ClassSession::ParticipantToken() : std::string();
  if (!token.empty() && api && MayCarryToken(endpoint, api->settings().baseUrl))
    request.headers.emplace_back("Authorization", "Bearer " + token);

  platform::HttpCall call = HttpService::For(world).Send(std::move(request));
  const HttpResponse response = co_await call;
  auto& after = state();
  if (response.Success()) {
    RemoveUpTo(after.samples, samples.lastNumber);
    RemoveUpTo(after.events, events.lastNumber);
    RemoveUpTo(after.logLines, logs.lastNumber);
    after.lastSent = LocalClock(UtcClock::Now()) + " (#" + std::to_string(batch) + ")";
    after.lastError.clear();
  } else {
    // 0 stands for no HTTP answer at all, as opposed to a status the server sent.
    const std::string status = std::to_string(response.TransportFailed() ? 0 : response.status);
    const std::string network = Network();
    after.lastError = status;
    world.log().Warning("[QOR] Trace batch " + std::to_string(batch) + " not sent (" + status + ", " + response.error +
                        ") via " + network + ". Kept for the next one.");
    // Added after the batch was taken, so it has a higher number and waits for the next batch.
    NoteDirect("netfail", "#" + std::to_string(batch) + " via " + network + ": " +
                              (response.error.empty() ? status : response.error));
  }
  after.sending = false;
}

}  // namespace qor
