#include "tests/support/gui/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace Zerapet::Testing {
namespace {

using Clock = std::chrono::steady_clock;

ExitStatus StatusFromWait(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// A descriptor that becomes readable when `pid` ends (-1 when the kernel has none). Called
// through syscall(): the C library's header of this release lacks C linkage for C++.
int OpenPidDescriptor(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int RemainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Owns a file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct PipePair {
  Descriptor read_end;
  Descriptor write_end;
};

bool MakePipe(PipePair& pipe) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read_end = Descriptor(fds[0]);
  pipe.write_end = Descriptor(fds[1]);
  return true;
}

// In the child between fork and exec: only async-signal-safe calls. Sets up the process
// group, the descriptors and the signals, then runs the program; reports a failure through
// `error_fd` (close-on-exec, so a successful exec closes it silently).
[[noreturn]] void BecomeProgram(pid_t parent, char* const* args, char* const* env,
                                const std::pair<int, int>* descriptors, std::size_t count,
                                bool silence_output, int error_fd) {
  setpgid(0, 0);
  // Helpers (Xvfb, window managers, drivers) must not outlive a test program that is
  // killed before its destructors run.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  if (silence_output) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      if (null_fd > 2) close(null_fd);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto [ours, theirs] = descriptors[i];
    if (ours == theirs) {
      fcntl(theirs, F_SETFD, 0);  // keep it open across exec
    } else {
      dup2(ours, theirs);
    }
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigprocmask(SIG_SETMASK, &no_signals, nullptr);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) {
    signal(signal_number, SIG_DFL);
  }
  execvpe(args[0], args, env);
  const int error = errno;
  if (write(error_fd, &error, sizeof error) < 0) _exit(127);
  _exit(127);
}

// Starts `argv` in a new process group with the given descriptor set-up; 0 on failure
// (including a program that cannot be executed).
int Spawn(const std::vector<std::string>& argv, const Environment& environment,
          const std::vector<std::pair<int, int>>& descriptors, bool silence_output) {
  if (argv.empty()) return 0;
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings = MergedEnvironment(environment);
  std::vector<char*> env;
  for (auto& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);

  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return 0;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(error_pipe[0]);
    BecomeProgram(parent, args.data(), env.data(), descriptors.data(), descriptors.size(),
                  silence_output, error_pipe[1]);
  }
  close(error_pipe[1]);
  if (pid < 0) {
    close(error_pipe[0]);
    return 0;
  }
  setpgid(pid, pid);  // also here, so that the group exists as soon as we return
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = read(error_pipe[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(error_pipe[0]);
  if (got > 0) {  // the program could not be executed
    waitpid(pid, nullptr, 0);
    return 0;
  }
  return pid;
}

}  // namespace

std::vector<std::string> MergedEnvironment(const Environment& overrides) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& [key, value] : overrides) overridden = overridden || key == name;
    if (!overridden) result.push_back(text);
  }
  for (const auto& [key, value] : overrides) result.push_back(key + "=" + value);
  return result;
}

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      stopped_(std::exchange(other.stopped_, false)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = std::exchange(other.pid_, 0);
    stopped_ = std::exchange(other.stopped_, false);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

void ChildProcess::Release() {
  if (pid_ > 0 && !stopped_) Stop();
  pid_ = 0;
  stopped_ = false;
  status_.reset();
}

ChildProcess ChildProcess::Start(const SpawnOptions& options) {
  return ChildProcess(
      Spawn(options.argv, options.environment, options.pass_descriptors, options.silence_output));
}

bool ChildProcess::Running() {
  return started() && !WaitForExit(std::chrono::milliseconds(0)).has_value();
}

std::optional<ExitStatus> ChildProcess::WaitForExit(std::chrono::milliseconds deadline) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + deadline;
  // A pidfd turns the wait into an event; without one, poll the state.
  Descriptor pidfd(OpenPidDescriptor(pid_));
  for (;;) {
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, WNOHANG);
    if (waited == pid_) {
      status_ = StatusFromWait(status);
      return status_;
    }
    if (waited < 0) {  // not our child any more: nothing to learn
      status_ = ExitStatus{};
      return status_;
    }
    const int left = RemainingMs(end);
    if (left == 0) return std::nullopt;
    if (pidfd.get() >= 0) {
      pollfd watch{pidfd.get(), POLLIN, 0};
      poll(&watch, 1, left);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
    }
  }
}

ExitStatus ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return ExitStatus{};
  if (stopped_) return status_.value_or(ExitStatus{});
  if (!status_) {
    kill(-pid_, SIGTERM);
    if (!WaitForExit(grace)) {
      kill(-pid_, SIGKILL);
      WaitForExit(std::chrono::milliseconds(10000));
    }
  }
  // Whatever the leader left behind in its group goes too.
  kill(-pid_, SIGKILL);
  stopped_ = true;
  return status_.value_or(ExitStatus{});
}

CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& environment,
                         std::chrono::milliseconds deadline) {
  CommandResult result;
  PipePair out, err;
  if (!MakePipe(out) || !MakePipe(err)) return result;
  SpawnOptions options;
  options.argv = argv;
  options.environment = environment;
  options.pass_descriptors = {{out.write_end.get(), 1}, {err.write_end.get(), 2}};
  ChildProcess child = ChildProcess::Start(options);
  out.write_end.Reset();
  err.write_end.Reset();
  if (!child.started()) return result;

  const auto end = Clock::now() + deadline;
  std::array<char, 16384> buffer{};
  std::array<Descriptor*, 2> sources{&out.read_end, &err.read_end};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  while (sources[0]->get() >= 0 || sources[1]->get() >= 0) {
    std::array<pollfd, 2> polls{};
    for (std::size_t i = 0; i < 2; ++i) polls[i] = {sources[i]->get(), POLLIN, 0};
    const int left = RemainingMs(end);
    if (left == 0 || poll(polls.data(), polls.size(), left) <= 0) {
      result.timed_out = RemainingMs(end) == 0;
      if (result.timed_out) break;
      continue;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(sources[i]->get(), buffer.data(), buffer.size());
      if (n <= 0) {
        sources[i]->Reset();
      } else {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      }
    }
  }
  if (result.timed_out) {
    result.status = child.Stop(std::chrono::milliseconds(0));
  } else {
    auto status = child.WaitForExit(std::chrono::milliseconds(RemainingMs(end)));
    result.timed_out = !status.has_value();
    result.status = status ? *status : child.Stop(std::chrono::milliseconds(0));
  }
  return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace Zerapet::Testing
