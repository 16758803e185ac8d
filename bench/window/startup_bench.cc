// Start-up of the window against a bare WebKitGTK window, each measured several times on a
// private display: time from process start to ready (manual time; median and spread come
// from the repetitions) and the memory of the program's process tree at that moment
// (counters rss_MiB and processes; the program's own figure in self_ms where it gives one).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <optional>

#include "bench/window/startup_measure.h"
#include "tests/support/gui/x_display.h"

namespace Zerapet::Bench {
namespace {

constexpr int kRuns = 5;

StartupCommand BareWindowStartup(const Testing::XDisplay& display) {
  return {{VLM_BARE_WINDOW_PATH}, display.ProgramEnvironment()};
}

// ---- Case `assistant` ----------------------------------------------------------------
// To be filled in with the window work: start VlmAssistant on a demo root with the option
// that makes it report its first complete check-list render (one line on the descriptor
// that follows the option, like the bare window's --report-ready): argv with the program
// and the demo root, environment display.ProgramEnvironment() plus VLM_ROOT; and return
// its ReadyDetection from AssistantReady() if the option is named differently.
// The benchmark "startup/assistant" is registered as soon as this returns a command.
std::optional<StartupCommand> AssistantStartup(const Testing::XDisplay& /*display*/) {
  return std::nullopt;
}
ReadyDetection AssistantReady() { return ReadyDetection{}; }
// ---------------------------------------------------------------------------------------

void MeasureStartupBenchmark(benchmark::State& state, const StartupCommand& command,
                             const ReadyDetection& ready) {
  for (auto _ : state) {
    const StartupSample sample = MeasureStartup(command, ready);
    if (!sample.ok) {
      state.SkipWithError(sample.error.c_str());
      break;
    }
    state.SetIterationTime(sample.ready_ms / 1000.0);
    state.counters["rss_MiB"] = static_cast<double>(sample.rss_kib) / 1024.0;
    state.counters["processes"] = sample.processes;
    long self_ms = 0;
    const std::string& line = sample.ready_line;
    if (std::from_chars(line.data(), line.data() + line.size(), self_ms).ec == std::errc()) {
      state.counters["self_ms"] = static_cast<double>(self_ms);
    }
  }
}

void Register(const char* name, StartupCommand command, ReadyDetection ready) {
  benchmark::RegisterBenchmark(
      name, [command = std::move(command), ready = std::move(ready)](
                benchmark::State& state) { MeasureStartupBenchmark(state, command, ready); })
      ->Iterations(1)
      ->Repetitions(kRuns)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ReportAggregatesOnly(true);
}

}  // namespace
}  // namespace Zerapet::Bench

int main(int argc, char** argv) {
  using namespace Zerapet;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Testing::XDisplay display(false);
  if (!display.ok()) {
    std::fprintf(stderr, "startup_bench: no display: %s\n", display.error().c_str());
    return 1;
  }
  Bench::Register("startup/bare", Bench::BareWindowStartup(display), Bench::ReadyDetection{});
  if (auto assistant = Bench::AssistantStartup(display)) {
    Bench::Register("startup/assistant", std::move(*assistant), Bench::AssistantReady());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
