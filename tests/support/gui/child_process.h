// Child programs for end-to-end tests: started in their own process group with extra
// environment, awaited with a deadline, and stopped with everything they started.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zerapet::Testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The current environment with `overrides` set on top of it ("NAME=value" strings).
std::vector<std::string> MergedEnvironment(const Environment& overrides);

struct ExitStatus {
  bool exited = false;  // true: ended by exit(); false: ended by a signal
  int code = -1;        // exit code when `exited`
  int signal = 0;       // signal number when not `exited`
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program (looked up in PATH)
  Environment environment;        // set on top of the current environment
  bool silence_output = false;    // standard output and error to /dev/null
  // Descriptors of this process handed to the child at the given number: {ours, theirs}.
  std::vector<std::pair<int, int>> pass_descriptors;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program in a new process group; an empty result (pid 0) when it cannot.
  static ChildProcess Start(const SpawnOptions& options);

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  bool Running();

  // Waits until the program ends; nothing when the deadline passes first.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds deadline);

  // Ends the whole process group: SIGTERM, then SIGKILL after `grace`. Returns how the
  // leader ended (also when it had ended before).
  ExitStatus Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  void Release();

  int pid_ = 0;
  bool stopped_ = false;  // Stop() has run: the group is gone
  std::optional<ExitStatus> status_;
};

struct CommandResult {
  ExitStatus status;
  bool timed_out = false;  // killed at the deadline
  std::string out;
  std::string err;
  bool ok() const { return !timed_out && status.exited && status.code == 0; }
};

// Runs a short program to its end, collecting its output; killed when `deadline` passes.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& environment,
                         std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));

// Polls `condition` every `interval` until it holds or `deadline` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval = std::chrono::milliseconds(25));

}  // namespace Zerapet::Testing
