#pragma once
// The diagnostic trace of a run: one sample per tracking interval, the run's notable events
// and, on a phone marked as a debug phone, the app's log lines. Every 30 s of real time while
// a run is traced, and once more at its end, the buffered entries go to the class server's
// diagnostics endpoint as one compact JSON batch, assembled as text so its layout is exact.
//
// Entries carry an entry number of their own; a batch that was taken by the server removes
// exactly the entries it carried (by number), so entries dropped by the cap, emptied by a new
// run or added while the batch was on its way are neither lost nor sent twice.
//
// The endpoint is the API's server address followed by EndpointPath, so it always shares the
// API's origin; with the development stub in use there is no server and nothing is posted.
// The participant token goes along only over https (whose certificates the HTTP service
// always verifies) to the API's own origin; a plain-http server (a class server on the local
// network, the tests' loopback server) gets the batches without it.
//
// Only a phone in a class, or a marked debug phone, posts its trace: a pupil who has not
// joined a class sends nothing to the class server. The others' entries stay in the bounded
// buffers and go with the next run's start.
//
// Process-wide state per world; the batch loop runs on the hidden QorRunner.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Routine.h"
#include "system/ClassSystem/SessionPackage.h"
#include "system/ClassSystem/UtcClock.h"
#include "system/TrackingSystem/TrackingData.h"

namespace qor {

class QorTrace {
 public:
  static constexpr const char* EndpointPath = "/api/v1/debug/trace";
  static constexpr double FlushSeconds = 30.0;
  static constexpr std::size_t MaxBuffered = 3000;
  static constexpr std::size_t MaxLogLines = 6000;
  static constexpr double TimeoutSeconds = 15;
  static constexpr const char* DebugDeviceKey = "qorDebugDevice";
  // A send waits for one in flight in these steps, at most this long, then goes regardless.
  static constexpr double WaitStepSeconds = 0.25;
  static constexpr double MaxWaitSeconds = 17;

  static void Begin(std::string_view session, std::string_view storyId, int difficulty);
  static void End(const std::optional<SessionPackage>& package);
  static void Sample(const TrackingData& data);
  static void Note(std::string_view kind, std::string_view detail);
  // Buffered only on a debug phone.
  static void LogLine(std::string_view line);
  // "mobil", "wifi", "ingen" or "?" (no device facts).
  static std::string Network();
  // Opening the debug overlay marks the phone; the overlay's last row shows Status.
  static void MarkDebugDevice();
  static bool IsDebugDevice();
  static std::string Status();
  // Sends at once when anything is buffered and no batch is in flight.
  static void FlushNow();

  static bool Enabled() { return state().enabled; }
  static bool Running() { return state().running; }
  static bool Sending() { return state().sending; }
  static std::size_t SamplesHeld() { return state().samples.size(); }
  static std::size_t EventsHeld() { return state().events.size(); }
  static std::size_t LogLinesHeld() { return state().logLines.size(); }
  static int LastSeq() { return state().seq; }

  // The batch text as it would be sent now, with the first `samples`, `events` and `logs`
  // entries of each buffer.
  static std::string BatchJson(int seq, bool final, std::size_t samples, std::size_t events, std::size_t logs);

  // Where batches go: the live API's server address + EndpointPath; empty without one.
  static std::string Endpoint();
  // The endpoint for an API base address ("https://host/api/v1" gives
  // "https://host/api/v1/debug/trace"); a base without the API path gets it added.
  static std::string EndpointFor(std::string_view apiBaseUrl);
  // Whether batches are posted at all: the pupil is in a class or the phone is a debug phone.
  static bool MayPost();
  // Whether a request to `endpoint` may carry the bearer token of the API at `apiBaseUrl`:
  // https, and the same scheme, host and port.
  static bool MayCarryToken(std::string_view endpoint, std::string_view apiBaseUrl);

  // Number text: "null" when not finite, else rounded to `decimals` places (ties to even, on
  // the exact value) without trailing zeros: 12.5, 3, 0.25.
  static std::string F(double value, int decimals);
  static void AppendF(std::string& out, double value, int decimals);
  // A JSON string with ", \, tab, LF and CR escaped and other controls as \u00XX.
  static std::string Quote(std::string_view text);
  static void AppendQuote(std::string& out, std::string_view text);

 private:
  struct Entry {
    std::uint64_t number = 0;
    std::string json;
  };
  using Buffer = std::deque<Entry>;
  struct Taken {
    std::size_t count = 0;
    std::uint64_t lastNumber = 0;  // 0 when nothing was taken
  };
  struct State {
    bool enabled = true;
    std::string sessionId;
    UtcClock::Time startedUtc{};
    int seq = 0;
    bool running = false;
    bool sending = false;
    double totalMetres = 0;
    double totalSeconds = 0;
    Buffer samples, events, logLines;
    std::uint64_t nextNumber = 1;
    bool loopStarted = false;
    std::string lastSent, lastError;
    std::optional<bool> debugDevice;
  };
  static State& state();
  static platform::RoutineHandle Run(platform::Routine routine);
  static void Append(Buffer& buffer, std::string json, std::size_t cap);
  static Taken Take(const Buffer& buffer);
  static void RemoveUpTo(Buffer& buffer, std::uint64_t lastNumber);
  static double Elapsed();
  static std::string EventJson(std::string_view kind, std::string_view detail);
  static void NoteDirect(std::string_view kind, std::string_view detail);
  static bool AnythingBuffered();

  static platform::Routine BatchLoop();
  static platform::Routine Send(bool final);
};

}  // namespace qor
