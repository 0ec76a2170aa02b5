// Per-frame cost of the HTTP service's poll: with nothing to do, and with three requests in
// flight to a loopback server that holds its answers back (so the transfers stay open and
// every poll looks at all three).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/net/HttpService.h"
#include "support/LoopbackHttpServer.h"

using namespace qor;
using platform::HttpCall;
using platform::HttpRequest;
using platform::HttpService;

namespace {

void BM_HttpPollIdle(benchmark::State& state) {
  HttpService http;
  for (auto _ : state) http.Poll();
}
BENCHMARK(BM_HttpPollIdle);

void BM_HttpPollThreeInFlight(benchmark::State& state) {
  test::LoopbackHttpServer server;
  test::LoopbackHttpServer::Answer hold;
  hold.delaySeconds = 600;  // cut short when the server stops
  server.Script("/hold", hold);
  {
    HttpService http;
    std::vector<HttpCall> calls;
    for (int i = 0; i < 3; ++i) {
      HttpRequest request;
      request.url = server.Url("/hold");
      request.timeoutSeconds = 600;
      calls.push_back(http.Send(request));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.RequestCount() < 3 && std::chrono::steady_clock::now() < end) {
      http.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (server.RequestCount() < 3) {
      state.SkipWithError("the loopback server did not get all three requests");
      return;
    }
    for (auto _ : state) http.Poll();
    if (http.InFlight() != 3) state.SkipWithError("a request finished during the measurement");
  }
}
BENCHMARK(BM_HttpPollThreeInFlight);

}  // namespace
