#include "bench/window/timed_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/gui/child_process.h"

namespace Zerapet::Bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDeadline{60000};

// Both ends of a pipe, closed when it goes.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read_end >= 0; }
  void CloseRead() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void CloseWrite() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

std::optional<TimedSession> RunTimedSession(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& commands) {
  Pipe input;
  Pipe output;
  if (!input.ok() || !output.ok()) return std::nullopt;
  std::string lines;
  for (const std::string& command : commands) lines += command + "\n";

  Testing::SpawnOptions options;
  options.argv = argv;
  options.silence_output = true;  // page calls and boxes on standard error
  options.pass_descriptors = {{input.read_end, 0}, {output.write_end, 1}};
  const auto started = Clock::now();
  Testing::ChildProcess session = Testing::ChildProcess::Start(options);
  input.CloseRead();
  output.CloseWrite();
  if (!session.started()) return std::nullopt;
  // Small enough for the pipe's buffer: written at once, then the end of the input.
  if (write(input.write_end, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
    return std::nullopt;
  }
  input.CloseWrite();

  TimedSession timed;
  auto previous = started;
  std::string pending;
  char buffer[4096];
  while (timed.answers.size() < commands.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(started + kDeadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watch{output.read_end, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(output.read_end, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    const auto now = Clock::now();
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      timed.answers.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      timed.command_ms.push_back(MsBetween(previous, now));
      previous = now;
    }
  }
  timed.total_ms = MsBetween(started, previous);
  session.WaitForExit(kDeadline);
  return timed;
}

}  // namespace Zerapet::Bench
