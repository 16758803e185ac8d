#include "tests/support/run_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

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

// This process's environment less LD_PRELOAD.
std::vector<std::string> EnvironmentWithoutPreloads() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("LD_PRELOAD=")) continue;
    variables.emplace_back(*variable);
  }
  return variables;
}

// Pointers to the texts of `texts`, with the null pointer that ends them.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool AcceptsConnections(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = Loopback(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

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

std::uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, bool capture_output) {
  if (argv.empty()) return;
  std::vector<std::string> args = argv;
  std::vector<std::string> variables = EnvironmentWithoutPreloads();
  const std::vector<char*> arg_pointers = Pointers(args);
  const std::vector<char*> variable_pointers = Pointers(variables);
  Pipe output;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture_output) posix_spawn_file_actions_adddup2(&actions, output.fds[1], 1);
  const int spawned = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, arg_pointers.data(),
                                  variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  if (capture_output) std::swap(output_, output.fds[0]);
}

BackgroundProcess::~BackgroundProcess() {
  if (output_ >= 0) close(output_);
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string BackgroundProcess::FirstLine() {
  std::string line;
  if (output_ < 0) return line;
  char c = 0;
  while (read(output_, &c, 1) == 1 && c != '\n') line += c;
  close(output_);
  output_ = -1;
  return line;
}

bool BackgroundProcess::WaitForPort(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0 && std::chrono::steady_clock::now() < give_up) {
    if (AcceptsConnections(port)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // it ended; nothing left to end
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace Zerapet::Testing
