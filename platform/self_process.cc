#include "platform/self_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

extern char** environ;

namespace Zerapet::Platform {
namespace {

constexpr int kExecFailed = 127;

// Reports the intermediate child's outcome through a pipe: one byte 1 when
// the grandchild's exec succeeded (the pipe closes on exec), 0 otherwise.
constexpr char kExecFailedMark = 0;

}  // namespace

std::optional<std::filesystem::path> OwnExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::string ExecutableFolder(const std::filesystem::path& executable) {
  const std::string text = executable.string();
  const std::size_t slash = text.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return text.substr(0, slash);
}

bool SetProcessVariable(std::string_view name, std::string_view value) {
  if (name.empty() || name.find('=') != std::string_view::npos) return false;
  return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

// Double fork: the intermediate child starts a new session, forks the
// program and ends at once, so the program is adopted by init and never
// becomes a zombie of ours. Between fork and exec only async-signal-safe
// calls are made. A close-on-exec pipe tells whether the exec happened.
bool StartDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
  const std::string path = program.string();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  const pid_t intermediate = fork();
  if (intermediate < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (intermediate == 0) {
    close(report[0]);
    setsid();
    const pid_t child = fork();
    if (child == 0) {
      execve(path.c_str(), argv.data(), environ);
      const char mark = kExecFailedMark;
      (void)!write(report[1], &mark, 1);
      _exit(kExecFailed);
    }
    _exit(child < 0 ? kExecFailed : 0);
  }

  close(report[1]);
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }
  // The read ends with 0 bytes once the program's exec closed the pipe,
  // and with the failure mark when the exec failed.
  char mark = 1;
  ssize_t got = 0;
  do {
    got = read(report[0], &mark, 1);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  const bool intermediate_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return intermediate_ok && got == 0;
}

}  // namespace Zerapet::Platform
