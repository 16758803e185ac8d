// "callc" and "asyncallc" round trips through the real engine: starts
// vlm_bridge_roundtrip_host on a private display, which times batches of calls in its page,
// and prints the time per call (median, fastest and slowest batch) for each kind of batch.
//
//   bridge_roundtrip_bench [CALLS_PER_BATCH [BATCHES]]   (default 1000 and 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/gui/child_process.h"
#include "tests/support/gui/x_display.h"

namespace {

constexpr std::chrono::milliseconds kDeadline{300000};

struct Kind {
  const char* key;
  const char* description;
};

constexpr Kind kKinds[] = {
    {"callc", "callc (synchronous)"},
    {"asyncallc_chained", "asyncallc, each after the previous answer"},
    {"asyncallc_in_flight", "asyncallc, all started at once"},
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Zerapet;
  std::vector<std::string> host{VLM_BRIDGE_ROUNDTRIP_HOST_PATH};
  for (int i = 1; i < argc && i <= 2; ++i) host.emplace_back(argv[i]);

  Testing::XDisplay display(false);
  if (!display.ok()) {
    std::fprintf(stderr, "bridge_roundtrip_bench: no display: %s\n", display.error().c_str());
    return 1;
  }
  const Testing::CommandResult run =
      Testing::RunCommand(host, display.ProgramEnvironment(), kDeadline);
  const auto first_line = run.out.substr(0, run.out.find('\n'));
  const nlohmann::json results = nlohmann::json::parse(first_line, nullptr, false);
  if (!run.ok() || !results.is_object() || !results.contains("calls")) {
    std::fprintf(stderr, "bridge_roundtrip_bench: the host failed%s:\n%s\n",
                 run.timed_out ? " (deadline passed)" : "", run.err.c_str());
    return 1;
  }
  const double calls = results["calls"].get<double>();
  std::printf(
      "Round trips through the real engine, %.0f calls per batch; microseconds per "
      "call over the batches (page clock, 1 ms resolution)\n",
      calls);
  std::printf("%-45s %8s %8s %8s %8s\n", "batch", "median", "fastest", "slowest", "batches");
  for (const Kind& kind : kKinds) {
    std::vector<double> per_call;
    for (const auto& batch_ms : results[kind.key]) {
      per_call.push_back(batch_ms.get<double>() * 1000.0 / calls);
    }
    if (per_call.empty()) continue;
    const auto [fastest, slowest] = std::minmax_element(per_call.begin(), per_call.end());
    std::printf("%-45s %8.1f %8.1f %8.1f %8zu\n", kind.description, Median(per_call), *fastest,
                *slowest, per_call.size());
  }
  return 0;
}
