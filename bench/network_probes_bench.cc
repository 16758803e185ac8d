// The reachability probes against a loopback server: one probe that
// answers (a thread, a request through the process's agent), and how long
// the agent stays taken after a probe ran past its limit (the time until it
// serves the next request). Also the name probe of a hosts-file name.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "net/assistant_http.h"
#include "probes/network_probes.h"
#include "tests/support/http_test_server.h"

namespace {

using Zerapet::Testing::HttpTestServer;

HttpTestServer& Server() {
  static HttpTestServer server;
  return server;
}

void BM_ProbeThatAnswers(benchmark::State& state) {
  if (!Server().running()) state.SkipWithError("the loopback server did not start");
  const std::u16string url = Server().Url("/size/10");
  for (auto _ : state) {
    if (Zerapet::System::ProbeUrlWithin(url, 4000) != 1) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_ProbeThatAnswers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Manual time: from the moment the stalled probe answered 0 until the next
// request through the agent has its answer.
void BM_AgentAfterAbandonedProbe(benchmark::State& state) {
  if (!Server().running()) state.SkipWithError("the loopback server did not start");
  Zerapet::Network::AssistantHttp* agent = Zerapet::Network::SharedAssistantHttp();
  if (agent == nullptr) state.SkipWithError("no agent");
  const std::u16string stalled = Server().Url("/slow/30000");
  const std::u16string next = Server().Url("/size/1");
  std::string body;
  for (auto _ : state) {
    if (Zerapet::System::ProbeUrlWithin(stalled, 100) != 0) state.SkipWithError("answered");
    const auto start = std::chrono::steady_clock::now();
    if (agent->Get(next, body) != 0) state.SkipWithError("next request failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_AgentAfterAbandonedProbe)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_ResolveHostsFileName(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Zerapet::System::ResolveHostIPv4("localhost"));
  }
}
BENCHMARK(BM_ResolveHostsFileName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
