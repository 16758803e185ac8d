#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace Zerapet::Testing {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (spawned != 0) return result;
  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();

  std::size_t written = 0;
  if (input.empty()) in.CloseWrite();
  std::array<pollfd, 3> polls{};
  std::array<char, 8192> buffer{};
  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    polls[0] = {out.fds[0], POLLIN, 0};
    polls[1] = {err.fds[0], POLLIN, 0};
    polls[2] = {in.fds[1], POLLOUT, 0};
    if (poll(polls.data(), polls.size(), -1) < 0) break;
    if (in.fds[1] >= 0 && (polls[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in.fds[1], input.data() + written, input.size() - written);
      if (n <= 0) {
        in.CloseWrite();
      } else {
        written += static_cast<std::size_t>(n);
        if (written == input.size()) in.CloseWrite();
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (!(polls[static_cast<std::size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Pipe& pipe = i == 0 ? out : err;
      const ssize_t n = read(pipe.fds[0], buffer.data(), buffer.size());
      if (n <= 0) {
        pipe.CloseRead();
      } else {
        (i == 0 ? result.out : result.err).append(buffer.data(), static_cast<std::size_t>(n));
      }
    }
  }
  in.CloseWrite();
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string VlmctlPath() {
  const char* path = std::getenv("VLMCTL");
  return path != nullptr ? path : "vlmctl";
}

ProcessResult RunVlmctl(const std::vector<std::string>& args, const std::string& input) {
  return RunProcess(VlmctlPath(), args, input);
}

}  // namespace Zerapet::Testing
