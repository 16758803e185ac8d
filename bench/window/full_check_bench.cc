// The page's full check of a document whose servers are all on loopback, headless and
// through the window, each against the page's own floor: the pauses of STEP_DELAY_MS that
// the page makes between its steps. Each run gets a fresh root (made with vlmctl before
// the run, outside the measurement).
//
// Cases (manual time; median and spread come from the repetitions):
//   full_check/headless            `vlmctl --root R check --config DOC --json`, a real
//                                  process, from its start to its end. It has no page and
//                                  makes no pauses: the floor only says how far below the
//                                  page's pace the checks themselves stay.
//   full_check/headless_steps      the same steps through `vlmctl session` (its "do_check"
//                                  commands), each answer timed as it arrives: the time in
//                                  each named check and item without a page.
//   full_check/window_from_start   VlmAssistant on a private display, from the process start
//                                  to the page's status "检测完成" drawn (the program's
//                                  --report-ready hook): start-up, the document's download
//                                  and the whole check.
//   full_check/window_to_shown     the same start to the page's load event with its check list
//                                  drawn (--report-shown).
//   full_check/bare_window_start   the start-up of a bare WebKitGTK window to its page loaded,
//                                  on the same display: the part of window_from_start that
//                                  is the engine's. The summary splits window_from_start
//                                  into the engine's start, the check and the rest.
//   full_check/window_check        the same program under WebDriver, the start-up guide
//                                  holding the first check; the page's do_check_all (what
//                                  "重新检测" runs) timed in the page from its call to the
//                                  status "检测完成", with each step's "do_check" round trip.
// Counters: floor_ms and ratio (time / floor). A summary with the medians, the ratios, the
// target and the time in each named check ends the output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/window/full_check_machine.h"
#include "bench/window/page_floor.h"
#include "bench/window/startup_measure.h"
#include "bench/window/timed_session.h"
#include "tests/support/gui/webdriver_session.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Bench {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int kWindowRuns = 5;
constexpr int kHeadlessRuns = 10;
constexpr double kTarget = 1.3;
constexpr std::chrono::milliseconds kDeadline{60000};

// ---- samples ---------------------------------------------------------------------------

struct Samples {
  std::map<std::string, std::vector<double>> case_ms;
  // The time of each step by its argument, in the page's order: the window's "do_check"
  // round trip, and the headless session's command.
  std::vector<std::pair<std::string, std::vector<double>>> window_step_ms;
  std::vector<std::pair<std::string, std::vector<double>>> headless_step_ms;
  std::vector<std::string> notes;  // what the runs found worth saying once
  std::string headless_rows;       // the rows of the first headless run: "name pass|FAIL ..."
};

void Note(Samples& samples, std::string note) {
  if (std::find(samples.notes.begin(), samples.notes.end(), note) == samples.notes.end()) {
    samples.notes.push_back(std::move(note));
  }
}

void AddStep(std::vector<std::pair<std::string, std::vector<double>>>& steps,
             const std::string& name, double ms) {
  auto found = std::find_if(steps.begin(), steps.end(),
                            [&name](const auto& entry) { return entry.first == name; });
  if (found == steps.end()) {
    steps.emplace_back(name, std::vector<double>{});
    found = steps.end() - 1;
  }
  found->second.push_back(ms);
}

void Record(benchmark::State& state, Samples& samples, const std::string& name, double ms,
            const PageFloor& floor) {
  samples.case_ms[name].push_back(ms);
  state.SetIterationTime(ms / 1000.0);
  state.counters["floor_ms"] = floor.ms();
  state.counters["ratio"] = ms / floor.ms();
}

// ---- headless ----------------------------------------------------------------------------

void HeadlessCheck(benchmark::State& state, FullCheckMachine& machine, const PageFloor& floor,
                   Samples& samples) {
  for (auto _ : state) {
    Testing::Environment environment;
    const auto root = machine.NextRoot({}, environment);
    if (!root) {
      state.SkipWithError("cannot make a root");
      break;
    }
    const auto started = Clock::now();
    const Testing::CommandResult result = Testing::RunCommand(
        {VLM_VLMCTL_PATH, "--root", *root, "check", "--config", machine.DocumentFile(), "--json"},
        {}, kDeadline);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Exit status 1 only says that a row failed, as some do on this machine.
    const Json rows = Json::parse(result.out, nullptr, false);
    if (result.timed_out || !result.status.exited || result.status.code > 1 || !rows.is_array()) {
      state.SkipWithError(("vlmctl check failed: " + result.err).c_str());
      break;
    }
    if (static_cast<int>(rows.size()) != floor.paused_steps()) {
      Note(samples, "vlmctl check answered " + std::to_string(rows.size()) + " rows, the page " +
                        std::to_string(floor.paused_steps()) + " paused steps");
    }
    for (const Json& row : rows) {
      if (samples.case_ms["headless"].empty()) {
        samples.headless_rows +=
            row.value("name", "?") + (row.value("passed", false) ? " pass, " : " FAIL, ");
      }
      if (row.value("name", "") == "connection" && !row.value("passed", false)) {
        Note(samples,
             "headless: the connection row failed (no network interface up?), so the dns "
             "and url rows did not run their lists");
      }
    }
    Record(state, samples, "headless", ms, floor);
  }
}

void HeadlessSteps(benchmark::State& state, FullCheckMachine& machine, const PageFloor& floor,
                   Samples& samples) {
  std::vector<std::string> commands;
  for (const std::string& step : floor.steps) commands.push_back(R"(["do_check",)" + step + "]");
  for (auto _ : state) {
    Testing::Environment environment;
    const auto root = machine.NextRoot({}, environment);
    if (!root) {
      state.SkipWithError("cannot make a root");
      break;
    }
    const auto session = RunTimedSession(
        {VLM_VLMCTL_PATH, "--root", *root, "session", "--config", machine.DocumentFile()},
        commands);
    if (!session) {
      state.SkipWithError("vlmctl session did not answer every step");
      break;
    }
    for (std::size_t i = 0; i < floor.steps.size(); ++i) {
      // The label the page gives the step: the check's name or the index, without quotes.
      const Json step = Json::parse(floor.steps[i]);
      AddStep(samples.headless_step_ms, step.is_string() ? step.get<std::string>() : step.dump(),
              session->command_ms[i]);
    }
    Record(state, samples, "headless_steps", session->total_ms, floor);
  }
}

// ---- the window from the process start -------------------------------------------------

// `report_option`: --report-ready (the first full check drawn complete) or --report-shown
// (the page loaded), recorded as `name`.
void WindowFromStart(benchmark::State& state, FullCheckMachine& machine,
                     const Testing::XDisplay& display, const PageFloor& floor, Samples& samples,
                     const std::string& report_option, const std::string& name) {
  const StartupCommand command{{VLM_ASSISTANT_PATH}, display.ProgramEnvironment(), [&machine] {
                                 Testing::Environment environment;
                                 return machine.NextRoot({}, environment)
                                            ? std::optional<Testing::Environment>(environment)
                                            : std::nullopt;
                               }};
  for (auto _ : state) {
    const StartupSample sample = MeasureStartup(command, ReadyDetection{report_option, kDeadline});
    if (!sample.ok) {
      state.SkipWithError(sample.error.c_str());
      break;
    }
    Record(state, samples, name, sample.ready_ms, floor);
  }
}

void BareWindowStart(benchmark::State& state, const Testing::XDisplay& display,
                     const PageFloor& floor, Samples& samples) {
  const StartupCommand command{{VLM_BARE_WINDOW_PATH}, display.ProgramEnvironment(), {}};
  for (auto _ : state) {
    const StartupSample sample =
        MeasureStartup(command, ReadyDetection{"--report-ready", kDeadline});
    if (!sample.ok) {
      state.SkipWithError(sample.error.c_str());
      break;
    }
    Record(state, samples, "bare_window_start", sample.ready_ms, floor);
  }
}

// ---- the window's check, timed in the page ----------------------------------------------

// Starts the full check as "重新检测" does and answers when the status reads "检测完成":
// the time in the page's clock, the page's own counts, and each "do_check" round trip (the
// page's asyncallc is wrapped for that; the wrapper only takes two timestamps).
constexpr const char* kTimedCheckScript = R"JS(
var done = arguments[arguments.length - 1];
var steps = [];
var asyncallcOfPage = window.asyncallc;
window.asyncallc = function (callback, command, a1) {
  var sent = performance.now();
  return asyncallcOfPage(function (answer) {
    if (command === 'do_check') steps.push([String(a1), performance.now() - sent]);
    if (callback) callback(answer);
  }, command, a1);
};
var status = document.getElementById('status_check');
var started;
var observer = new MutationObserver(function () {
  if (status.textContent !== '检测完成') return;
  var ms = performance.now() - started;
  observer.disconnect();
  window.asyncallc = asyncallcOfPage;
  done({ms: ms, step_count: stepCount(), named_checks: NAMED_CHECKS.length,
        step_delay_ms: STEP_DELAY_MS, steps: steps});
});
observer.observe(status, {childList: true, subtree: true, characterData: true});
started = performance.now();
do_check_all();
)JS";

// The guide is up: the document is loaded and the page waits.
constexpr const char* kGuideShown =
    "return !!window.jQuery && jQuery.isReady === true && jQuery('#guide').is(':visible');";

void WindowCheck(benchmark::State& state, FullCheckMachine& machine,
                 const Testing::XDisplay& display, const PageFloor& floor, Samples& samples) {
  for (auto _ : state) {
    Testing::WebDriverOptions options;
    options.binary = VLM_ASSISTANT_PATH;
    options.environment = display.ProgramEnvironment();
    Testing::Environment root_environment;
    const auto root = machine.NextRoot({.guide_first = true}, root_environment);
    if (!root) {
      state.SkipWithError("cannot make a root");
      break;
    }
    options.args = {"--root", *root};
    options.environment.insert(options.environment.end(), root_environment.begin(),
                               root_environment.end());
    Testing::WebDriverSession session(options);
    if (!session.ok()) {
      state.SkipWithError(("no WebDriver session: " + session.error()).c_str());
      break;
    }
    const auto shown = session.WaitUntil(kGuideShown, kDeadline);
    if (!shown || !Testing::Truthy(*shown)) {
      state.SkipWithError("the page did not show its guide");
      break;
    }
    session.SetTimeouts(kDeadline, kDeadline);
    const auto answer = session.ExecuteAsync(kTimedCheckScript);
    if (!answer || !answer->is_object()) {
      state.SkipWithError(("the timed check failed: " + answer.error).c_str());
      break;
    }
    const Json& result = *answer;
    const Json steps = result.value("steps", Json::array());
    if (result.value("named_checks", 0) != floor.named_checks ||
        result.value("step_delay_ms", 0) != floor.step_delay_ms ||
        result.value("step_count", 0) != floor.named_checks + floor.items ||
        static_cast<int>(steps.size()) != floor.paused_steps()) {
      Note(samples, "the page's own counts differ from the floor's: " + result.dump());
    }
    for (const Json& step : steps) {
      if (step.size() == 2 && step[0].is_string() && step[1].is_number()) {
        AddStep(samples.window_step_ms, step[0].get<std::string>(), step[1].get<double>());
      }
    }
    Record(state, samples, "window_check", result.value("ms", 0.0), floor);
  }
}

// ---- registration and summary ------------------------------------------------------------

template <typename Body>
void Register(const std::string& name, int runs, Body body) {
  benchmark::RegisterBenchmark(("full_check/" + name).c_str(), std::move(body))
      ->Iterations(1)
      ->Repetitions(runs)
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

void PrintSummary(const PageFloor& floor, const Samples& samples) {
  std::printf("\nThe page's floor: (%d named checks + %d of %d items checked) x %d ms = %.0f ms\n",
              floor.named_checks, floor.items_checked, floor.items, floor.step_delay_ms,
              floor.ms());
  std::printf("%-20s %6s %10s %8s\n", "case (medians)", "runs", "time ms", "ratio");
  for (const char* name : {"headless", "headless_steps", "window_check", "window_from_start",
                           "window_to_shown", "bare_window_start"}) {
    const auto found = samples.case_ms.find(name);
    if (found == samples.case_ms.end() || found->second.empty()) {
      std::printf("%-20s %6s\n", name, "failed");
      continue;
    }
    const double ms = Median(found->second);
    std::printf("%-20s %6zu %10.0f %8.2f%s\n", name, found->second.size(), ms, ms / floor.ms(),
                ms / floor.ms() > kTarget ? "  above the target" : "");
  }
  const auto median_of = [&samples](const char* name) -> std::optional<double> {
    const auto found = samples.case_ms.find(name);
    if (found == samples.case_ms.end() || found->second.empty()) return std::nullopt;
    return Median(found->second);
  };
  const auto from_start = median_of("window_from_start");
  const auto bare = median_of("bare_window_start");
  const auto check = median_of("window_check");
  if (from_start && bare && check) {
    // Medians of separate runs: a rough split under a changing load.
    std::printf("\nwindow_from_start, split (medians of separate runs, ms):\n");
    std::printf("  %-58s %8.0f\n", "a bare WebKitGTK window's start", *bare);
    std::printf("  %-58s %8.0f\n", "the full check (window_check)", *check);
    std::printf("  %-58s %8.0f\n", "the rest: the assistant's own start, the document's load",
                *from_start - *bare - *check);
    std::printf("  without the bare window's start: %.0f ms, ratio %.2f\n", *from_start - *bare,
                (*from_start - *bare) / floor.ms());
  }
  std::printf("target: ratio <= %.2f for the check itself (headless, window_check)\n", kTarget);
  // The first headless command also carries the program's start and the document's load.
  std::printf("\nEach step's time, median ms (the page then pauses %d ms):\n", floor.step_delay_ms);
  std::printf("  %-16s %12s %14s\n", "step", "headless", "window trip");
  for (const auto& [step, times] : samples.headless_step_ms) {
    const auto window = std::find_if(samples.window_step_ms.begin(), samples.window_step_ms.end(),
                                     [&step](const auto& entry) { return entry.first == step; });
    std::printf("  %-16s %12.1f", step.c_str(), Median(times));
    if (window != samples.window_step_ms.end()) std::printf(" %14.1f", Median(window->second));
    std::printf("%s\n",
                &step == &samples.headless_step_ms.front().first ? "  (with start-up)" : "");
  }
  if (!samples.headless_rows.empty()) {
    std::printf("\nThe rows (first headless run): %s\n",
                samples.headless_rows.substr(0, samples.headless_rows.size() - 2).c_str());
  }
  for (const std::string& note : samples.notes) std::printf("note: %s\n", note.c_str());
}

}  // namespace
}  // namespace Zerapet::Bench

int main(int argc, char** argv) {
  using namespace Zerapet;
  // The runs of all cases are interleaved at random, so that a change in the machine's load
  // weighs on every case alike (a later flag overrides this one).
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

  Bench::FullCheckMachine machine(VLM_VLMCTL_PATH);
  if (!machine.ok()) {
    std::fprintf(stderr, "full_check_bench: %s\n", machine.error().c_str());
    return 1;
  }
  const auto floor = Bench::CountFloor(VLM_PAGE_SCRIPT, machine.DocumentFile());
  if (!floor) {
    std::fprintf(stderr, "full_check_bench: cannot count the page's steps\n");
    return 1;
  }
  Testing::XDisplay display(false);
  if (!display.ok()) {
    std::fprintf(stderr, "full_check_bench: no display: %s\n", display.error().c_str());
    return 1;
  }
  Bench::Samples samples;
  Bench::Register("headless", Bench::kHeadlessRuns, [&](benchmark::State& state) {
    Bench::HeadlessCheck(state, machine, *floor, samples);
  });
  Bench::Register("headless_steps", Bench::kHeadlessRuns, [&](benchmark::State& state) {
    Bench::HeadlessSteps(state, machine, *floor, samples);
  });
  Bench::Register("window_check", Bench::kWindowRuns, [&](benchmark::State& state) {
    Bench::WindowCheck(state, machine, display, *floor, samples);
  });
  Bench::Register("window_from_start", Bench::kWindowRuns, [&](benchmark::State& state) {
    Bench::WindowFromStart(state, machine, display, *floor, samples, "--report-ready",
                           "window_from_start");
  });
  Bench::Register("window_to_shown", Bench::kWindowRuns, [&](benchmark::State& state) {
    Bench::WindowFromStart(state, machine, display, *floor, samples, "--report-shown",
                           "window_to_shown");
  });
  Bench::Register("bare_window_start", Bench::kWindowRuns, [&](benchmark::State& state) {
    Bench::BareWindowStart(state, display, *floor, samples);
  });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bench::PrintSummary(*floor, samples);
  return 0;
}
