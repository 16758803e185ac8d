// Start-up of the window against a bare WebKitGTK window, each measured several times on a
// private display: time from process start to ready (manual time; median and spread come
// from the repetitions) and the memory of the program's process tree at that moment
// (counters rss_MiB and processes; the program's own figure in self_ms where it gives one).
//
// Cases: "bare" is the reference window's static page loaded; "assistant" is VlmAssistant's
// first full check drawn complete (the figure the targets are about); "assistant_shown" is
// its page loaded with the check list drawn, before the check (the check paces its steps,
// which dominates the first figure). The starts of the cases are interleaved at random. A
// summary with the medians and the ratios to the bare window ends the output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/window/demo_root.h"
#include "bench/window/startup_measure.h"
#include "tests/support/gui/x_display.h"

namespace Zerapet::Bench {
namespace {

constexpr int kRuns = 5;
constexpr double kTimeTarget = 1.3;
constexpr double kMemoryTarget = 1.15;

// The samples of every case, for the summary.
using SampleLog = std::map<std::string, std::vector<StartupSample>>;

StartupCommand BareWindowStartup(const Testing::XDisplay& display) {
  return {{VLM_BARE_WINDOW_PATH}, display.ProgramEnvironment(), {}};
}

// VlmAssistant on a fresh demo root per start (made with vlmctl before the start, outside
// the measurement), with a runtime folder of its own.
StartupCommand AssistantStartup(const Testing::XDisplay& display) {
  auto roots = std::make_shared<DemoRoots>(VLM_VLMCTL_PATH, VLM_DEMO_DOCUMENT);
  return {{VLM_ASSISTANT_PATH}, display.ProgramEnvironment(), [roots] { return roots->Next(); }};
}

// The first full check drawn complete.
ReadyDetection AssistantReady() { return ReadyDetection{}; }
// The page loaded and drawn, before the check.
ReadyDetection AssistantShown() {
  ReadyDetection ready;
  ready.report_option = "--report-shown";
  return ready;
}

void MeasureStartupBenchmark(benchmark::State& state, const StartupCommand& command,
                             const ReadyDetection& ready, std::vector<StartupSample>& log) {
  for (auto _ : state) {
    const StartupSample sample = MeasureStartup(command, ready);
    if (!sample.ok) {
      state.SkipWithError(sample.error.c_str());
      break;
    }
    log.push_back(sample);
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

void Register(const std::string& name, StartupCommand command, ReadyDetection ready,
              SampleLog& log) {
  std::vector<StartupSample>& samples = log[name];
  benchmark::RegisterBenchmark(
      ("startup/" + name).c_str(),
      [command = std::move(command), ready = std::move(ready), &samples](benchmark::State& state) {
        MeasureStartupBenchmark(state, command, ready, samples);
      })
      ->Iterations(1)
      ->Repetitions(kRuns)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ReportAggregatesOnly(true);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Medians {
  double ms = 0;
  double rss_mib = 0;
};

std::optional<Medians> MediansOf(const std::vector<StartupSample>& samples) {
  if (samples.empty()) return std::nullopt;
  std::vector<double> times;
  std::vector<double> memory;
  for (const StartupSample& sample : samples) {
    times.push_back(sample.ready_ms);
    memory.push_back(static_cast<double>(sample.rss_kib) / 1024.0);
  }
  return Medians{Median(times), Median(memory)};
}

void PrintSummary(const SampleLog& log) {
  const auto bare = MediansOf(log.at("bare"));
  std::printf(
      "\nMedians over %d starts (time: process start to ready; memory: RSS of the "
      "process tree then)\n",
      kRuns);
  std::printf("%-18s %10s %10s %12s %12s\n", "case", "time ms", "RSS MiB", "time ratio",
              "memory ratio");
  for (const auto& [name, samples] : log) {
    const auto medians = MediansOf(samples);
    if (!medians) {
      std::printf("%-18s %10s\n", name.c_str(), "failed");
      continue;
    }
    std::printf("%-18s %10.0f %10.1f", name.c_str(), medians->ms, medians->rss_mib);
    if (bare && bare->ms > 0 && bare->rss_mib > 0) {
      std::printf(" %12.2f %12.2f", medians->ms / bare->ms, medians->rss_mib / bare->rss_mib);
    }
    std::printf("\n");
  }
  std::printf("targets: time ratio <= %.2f, memory ratio <= %.2f\n", kTimeTarget, kMemoryTarget);
}

}  // namespace
}  // namespace Zerapet::Bench

int main(int argc, char** argv) {
  using namespace Zerapet;
  // The starts of all cases are interleaved at random, so that a change in the machine's
  // load during the run weighs on every case alike (a later flag overrides this one).
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  Testing::XDisplay display(false);
  if (!display.ok()) {
    std::fprintf(stderr, "startup_bench: no display: %s\n", display.error().c_str());
    return 1;
  }
  Bench::SampleLog log;
  Bench::Register("bare", Bench::BareWindowStartup(display), Bench::ReadyDetection{}, log);
  Bench::Register("assistant_shown", Bench::AssistantStartup(display), Bench::AssistantShown(),
                  log);
  Bench::Register("assistant", Bench::AssistantStartup(display), Bench::AssistantReady(), log);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bench::PrintSummary(log);
  return 0;
}
