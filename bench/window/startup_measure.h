// Start-up of a windowed program measured from outside: time from starting the process to
// its ready report, and the resident memory of it and every process it started at that
// moment.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gui/child_process.h"

namespace Zerapet::Bench {

struct StartupCommand {
  std::vector<std::string> argv;     // the program and its arguments
  Testing::Environment environment;  // on top of the current one (DISPLAY, VLM_ROOT, ...)
  // When set, called before each start (outside the measurement): more environment for that
  // start alone, such as a fresh root; nothing when it cannot be prepared.
  std::function<std::optional<Testing::Environment>()> prepare_start;
};

// How the program says it is ready: given `report_option` followed by a descriptor number,
// it writes one line to that descriptor at the moment it counts as ready.
struct ReadyDetection {
  std::string report_option = "--report-ready";
  std::chrono::milliseconds deadline{30000};
};

struct StartupSample {
  bool ok = false;
  std::string error;
  double ready_ms = 0;     // process start to the ready line, measured here
  std::string ready_line;  // what the program wrote (its own figure for the bare window)
  long rss_kib = 0;        // VmRSS summed over the process tree at ready time
  int processes = 0;       // size of that process tree
};

// Starts the program once, waits for its ready line, measures, then ends it (and its
// children).
StartupSample MeasureStartup(const StartupCommand& command, const ReadyDetection& ready);

}  // namespace Zerapet::Bench
