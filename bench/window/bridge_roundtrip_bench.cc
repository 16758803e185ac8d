// "callc" and "asyncallc" round trips through the real engine: starts
// vlm_bridge_roundtrip_host on a private display, which times batches of calls in its page,
// then vlm_bridge_floor_host twice, which times the same batches over the bare transport,
// and prints the time per call (median, fastest and slowest batch) for each kind of batch
// with its floor and the ratio to it.
//
// The floor of "asyncallc" is the bare transport answering the calls one at a time, each
// once the page has returned from the previous answer: the queue's order (a command starts
// only after the previous command's callback has returned) asks that much of any
// transport. The bare transport answering every call at once is printed beside it.
//
// The three hosts run in turn, ROUNDS times, and each kind's batches are pooled over the
// rounds, so that a change in the machine's load meets all three alike.
//
//   bridge_roundtrip_bench [CALLS_PER_BATCH [BATCHES [ROUNDS]]]   (default 1000, 5 and 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/window/bridge_batches_page.h"
#include "tests/support/gui/child_process.h"
#include "tests/support/gui/x_display.h"

namespace {

constexpr std::chrono::milliseconds kDeadline{300000};

struct Kind {
  const char* key;
  const char* description;
  double target;       // the ratio to the floor aimed at
  bool ordered_floor;  // the floor keeps the queue's order
};

constexpr Kind kKinds[] = {
    {"callc", "callc (synchronous)", 1.2, false},
    {"asyncallc_chained", "asyncallc, each after the previous answer", 1.5, true},
    {"asyncallc_in_flight", "asyncallc, all started at once", 1.5, true},
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Microseconds per call of each batch of one kind, over every round's results.
std::vector<double> PerCall(const std::vector<nlohmann::json>& rounds, const char* key) {
  std::vector<double> per_call;
  for (const nlohmann::json& results : rounds) {
    const double calls = results["calls"].get<double>();
    if (!results.contains(key)) continue;
    for (const auto& batch_ms : results[key]) {
      per_call.push_back(batch_ms.get<double>() * 1000.0 / calls);
    }
  }
  return per_call;
}

// Runs one host on the display; its first output line is its JSON report.
// The batch sizes go first (the defaults stand in for those not given), then `extra`.
std::optional<nlohmann::json> RunHost(const char* program, int argc, char** argv,
                                      const Zerapet::Testing::XDisplay& display,
                                      const char* extra = nullptr) {
  std::vector<std::string> command{program, argc > 1 ? argv[1] : "1000", argc > 2 ? argv[2] : "5"};
  if (extra != nullptr) command.emplace_back(extra);
  const Zerapet::Testing::CommandResult run =
      Zerapet::Testing::RunCommand(command, display.ProgramEnvironment(), kDeadline);
  const auto first_line = run.out.substr(0, run.out.find('\n'));
  nlohmann::json results = nlohmann::json::parse(first_line, nullptr, false);
  if (!run.ok() || !results.is_object() || !results.contains("calls")) {
    std::fprintf(stderr, "bridge_roundtrip_bench: %s failed%s:\n%s\n", program,
                 run.timed_out ? " (deadline passed)" : "", run.err.c_str());
    return std::nullopt;
  }
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Zerapet;
  Testing::XDisplay display(false);
  if (!display.ok()) {
    std::fprintf(stderr, "bridge_roundtrip_bench: no display: %s\n", display.error().c_str());
    return 1;
  }
  const int rounds = Bench::NumberArgument(argc, argv, 3, 3);
  std::vector<nlohmann::json> bridge;
  std::vector<nlohmann::json> bare;
  std::vector<nlohmann::json> ordered;
  for (int round = 0; round < rounds; ++round) {
    auto bridge_round = RunHost(VLM_BRIDGE_ROUNDTRIP_HOST_PATH, argc, argv, display);
    auto bare_round = RunHost(VLM_BRIDGE_FLOOR_HOST_PATH, argc, argv, display);
    auto ordered_round = RunHost(VLM_BRIDGE_FLOOR_HOST_PATH, argc, argv, display, "ordered");
    if (!bridge_round || !bare_round || !ordered_round) return 1;
    bridge.push_back(std::move(*bridge_round));
    bare.push_back(std::move(*bare_round));
    ordered.push_back(std::move(*ordered_round));
  }

  std::printf(
      "Round trips through the real engine, %.0f calls per batch, %d rounds; microseconds per "
      "call, median over the batches (page clock, 1 ms resolution).\n"
      "floor: the same page over a bare synchronous request to a custom scheme (callc) and bare "
      "script messages answered with evaluate_javascript one at a time, each once the page has "
      "returned from the previous answer (asyncallc), in the same run; bare: every message "
      "answered at once\n",
      bridge.front()["calls"].get<double>(), rounds);
  std::printf("%-43s %8s %8s %8s %8s %7s %7s %8s\n", "batch", "median", "fastest", "slowest",
              "floor", "ratio", "target", "bare");
  for (const Kind& kind : kKinds) {
    const std::vector<double> per_call = PerCall(bridge, kind.key);
    const std::vector<double> floor_per_call =
        PerCall(kind.ordered_floor ? ordered : bare, kind.key);
    const std::vector<double> bare_per_call = PerCall(bare, kind.key);
    if (per_call.empty() || floor_per_call.empty() || bare_per_call.empty()) continue;
    const auto [fastest, slowest] = std::minmax_element(per_call.begin(), per_call.end());
    const double median = Median(per_call);
    const double floor_median = Median(floor_per_call);
    std::printf("%-43s %8.1f %8.1f %8.1f %8.1f %6.2fx %6.1fx %8.1f\n", kind.description, median,
                *fastest, *slowest, floor_median, floor_median > 0 ? median / floor_median : 0.0,
                kind.target, Median(bare_per_call));
  }
  return 0;
}
