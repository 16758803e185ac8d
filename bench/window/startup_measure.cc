#include "bench/window/startup_measure.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

#include "tests/support/gui/process_tree.h"

namespace Zerapet::Bench {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptor number the program receives its report channel on.
constexpr int kReportDescriptor = 3;

// Reads up to the first newline from `fd` until `end`; empty when none arrives.
std::string ReadLine(int fd, Clock::time_point end) {
  std::string text;
  char buffer[256];
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return {};
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  text.resize(text.find('\n'));
  return text;
}

}  // namespace

StartupSample MeasureStartup(const StartupCommand& command, const ReadyDetection& ready) {
  StartupSample sample;
  Testing::Environment environment = command.environment;
  if (command.prepare_start) {
    const auto extra = command.prepare_start();
    if (!extra) {
      sample.error = "cannot prepare the start of " + command.argv.front();
      return sample;
    }
    environment.insert(environment.end(), extra->begin(), extra->end());
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    sample.error = "pipe failed";
    return sample;
  }
  Testing::SpawnOptions options;
  options.argv = command.argv;
  options.argv.push_back(ready.report_option);
  options.argv.push_back(std::to_string(kReportDescriptor));
  options.environment = std::move(environment);
  options.silence_output = true;
  options.pass_descriptors = {{fds[1], kReportDescriptor}};

  const auto started_at = Clock::now();
  Testing::ChildProcess program = Testing::ChildProcess::Start(options);
  close(fds[1]);
  if (!program.started()) {
    close(fds[0]);
    sample.error = "cannot start " + command.argv.front();
    return sample;
  }
  sample.ready_line = ReadLine(fds[0], started_at + ready.deadline);
  const auto ready_at = Clock::now();
  close(fds[0]);
  if (sample.ready_line.empty()) {
    sample.error = "no ready report within the deadline";
  } else {
    sample.ok = true;
    sample.ready_ms = std::chrono::duration<double, std::milli>(ready_at - started_at).count();
    const auto tree = Testing::ProcessTree(program.pid());
    sample.processes = static_cast<int>(tree.size());
    for (const int pid : tree) sample.rss_kib += Testing::ProcessRssKib(pid);
  }
  program.Stop();
  return sample;
}

}  // namespace Zerapet::Bench
