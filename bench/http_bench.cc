// The HTTP agent against a loopback server: 100 MB through Download beside
// the curl program fetching the same body in the same run (throughput and the
// growth of the peak resident memory), and a second request on the kept
// connection beside a request that opens a fresh one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/utf.h"
#include "net/win_http_agent.h"
#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Zerapet::Network::CWinHttpAgent;
using Zerapet::Testing::HttpTestServer;

constexpr std::int64_t kBodyBytes = std::int64_t{100} * 1024 * 1024;

HttpTestServer& Server() {
  static HttpTestServer server;
  return server;
}

const Zerapet::Testing::TempDir& Folder() {
  static Zerapet::Testing::TempDir folder;
  return folder;
}

std::string BodyPath() { return "/size/" + std::to_string(kBodyBytes); }

// The process's peak resident set (VmHWM) in KiB.
std::int64_t PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
  }
  return 0;
}

void BM_AgentDownload100MB(benchmark::State& state) {
  if (!Server().running()) state.SkipWithError("the loopback server did not start");
  CWinHttpAgent agent;
  const std::u16string url = Server().Url(BodyPath());
  const std::u16string file = Zerapet::Utf8ToUtf16((Folder().path() / "agent.bin").string());
  const std::int64_t peak_before = PeakResidentKib();
  for (auto _ : state) {
    if (agent.Download(url, nullptr, file) != 0) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * kBodyBytes);
  state.counters["peak_rss_growth_kib"] = static_cast<double>(PeakResidentKib() - peak_before);
}
BENCHMARK(BM_AgentDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_CurlProgram100MB(benchmark::State& state) {
  if (!Server().running()) state.SkipWithError("the loopback server did not start");
  const std::string url = Server().base() + BodyPath();
  const std::string file = (Folder().path() / "curl.bin").string();
  for (auto _ : state) {
    const auto result = Zerapet::Testing::RunProcess(
        "/usr/bin/curl", {"-s", "-f", "-o", file, "--noproxy", "*", url});
    if (result.exit_code != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kBodyBytes);
}
BENCHMARK(BM_CurlProgram100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A small GET on the connection the agent keeps.
void BM_SecondRequestSameHost(benchmark::State& state) {
  CWinHttpAgent agent;
  const std::u16string url = Server().Url("/size/100");
  std::string body;
  agent.Get(url, body);
  for (auto _ : state) {
    if (agent.Get(url, body) != 0) state.SkipWithError("get failed");
  }
}
BENCHMARK(BM_SecondRequestSameHost)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same GET with a new agent each time: a new connection every request.
void BM_FreshConnection(benchmark::State& state) {
  const std::u16string url = Server().Url("/size/100");
  std::string body;
  for (auto _ : state) {
    CWinHttpAgent agent;
    if (agent.Get(url, body) != 0) state.SkipWithError("get failed");
  }
}
BENCHMARK(BM_FreshConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
