#include "platform/process_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace Zerapet::Platform {
namespace {

std::optional<unsigned long> NumberFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-') return std::nullopt;
  return value;
}

std::vector<char*> PointersOf(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for `pid`; with `wait` false, leaves that to a background thread so
// that no zombie remains.
// Waits for `pid`, the leader of a process group of its own, at most
// `limit`; when the time is up the whole group is killed.
int FinishWithin(pid_t pid, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kPollInterval{20};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return ExitCodeOf(status);
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return kLaunchTimedOut;
}

int Finish(pid_t pid, bool wait) {
  if (!wait) {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return done == pid ? ExitCodeOf(status) : -1;
}

// Finish, or FinishWithin when the launch waits under a time limit.
int FinishLaunch(pid_t pid, const ProcessLaunch& launch, bool wait) {
  if (wait && launch.time_limit) return FinishWithin(pid, *launch.time_limit);
  return Finish(pid, wait);
}

int SpawnAsThisUser(const ProcessLaunch& launch, bool wait) {
  auto argv = PointersOf(launch.argv);
  pid_t pid = 0;
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  if (wait && launch.time_limit) {
    // A group of its own, so that the time limit ends what it started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  const int spawned =
      posix_spawn(&pid, launch.program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return -1;
  return FinishLaunch(pid, launch, wait);
}

// fork, drop to the user, then execve; a failed exec is reported through a
// close-on-exec pipe.
int SpawnAsUser(const ProcessLaunch& launch, const ProcessUser& user, bool wait) {
  std::vector<gid_t> groups(64);
  int group_count = static_cast<int>(groups.size());
  long buffer_size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(buffer_size > 0 ? static_cast<std::size_t>(buffer_size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(user.uid), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    if (getgrouplist(found->pw_name, static_cast<gid_t>(user.gid), groups.data(), &group_count) <
        0) {
      groups.resize(static_cast<std::size_t>(group_count));
      getgrouplist(found->pw_name, static_cast<gid_t>(user.gid), groups.data(), &group_count);
    }
    groups.resize(static_cast<std::size_t>(group_count));
  } else {
    groups.assign(1, static_cast<gid_t>(user.gid));
  }

  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  auto argv = PointersOf(launch.argv);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    if (wait && launch.time_limit) setpgid(0, 0);
    if (setgroups(groups.size(), groups.data()) == 0 && setgid(static_cast<gid_t>(user.gid)) == 0 &&
        setuid(static_cast<uid_t>(user.uid)) == 0) {
      execve(launch.program.c_str(), argv.data(), environ);
    }
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = write(pipe_fds[1], &failure, sizeof failure);
    _exit(127);
  }
  close(pipe_fds[1]);
  int failure = 0;
  ssize_t got = 0;
  while ((got = read(pipe_fds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(pipe_fds[0]);
  if (got > 0) {  // the child could not become the user or could not exec
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return FinishLaunch(pid, launch, wait);
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

std::optional<ProcessUser> DesktopUserOfThisProcess() {
  if (!RunningAsRoot())
    return ProcessUser{static_cast<std::uint32_t>(getuid()), static_cast<std::uint32_t>(getgid())};
  if (const auto uid = NumberFromEnvironment("SUDO_UID")) {
    const auto gid = NumberFromEnvironment("SUDO_GID");
    if (gid) {
      return ProcessUser{static_cast<std::uint32_t>(*uid), static_cast<std::uint32_t>(*gid)};
    }
  }
  if (const auto uid = NumberFromEnvironment("PKEXEC_UID")) {
    const auto user_id = static_cast<uid_t>(*uid);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[16384];
    if (getpwuid_r(user_id, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
      return ProcessUser{static_cast<std::uint32_t>(user_id),
                         static_cast<std::uint32_t>(found->pw_gid)};
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate += '/';
    candidate += name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

ProgramKind ClassifyProgram(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ProgramKind::kMissing;
  char magic[2] = {};
  std::ifstream file(path, std::ios::binary);
  if (file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z') return ProgramKind::kWindows;
  return access(path.c_str(), X_OK) == 0 ? ProgramKind::kHost : ProgramKind::kMissing;
}

int LaunchProcess(const ProcessLaunch& launch, bool wait) {
  if (launch.program.empty() || launch.argv.empty()) return -1;
  if (launch.user && (launch.user->uid != static_cast<std::uint32_t>(geteuid()) ||
                      launch.user->gid != static_cast<std::uint32_t>(getegid()))) {
    return SpawnAsUser(launch, *launch.user, wait);
  }
  return SpawnAsThisUser(launch, wait);
}

}  // namespace Zerapet::Platform
