// Starts host programs as real processes, never through a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zerapet::Platform {

// The user a program runs as in place of this process's own user.
struct ProcessUser {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

struct ProcessLaunch {
  std::string program;            // host path of the file to execute
  std::vector<std::string> argv;  // argv[0] included
  std::optional<ProcessUser> user;
  // When waiting: how long the program may run. It starts in a process group
  // of its own, which is killed when the time is up. None: no limit.
  std::optional<std::chrono::milliseconds> time_limit;
};

// What LaunchProcess answers when the time limit ended the program.
inline constexpr int kLaunchTimedOut = -2;

// The desktop user this process acts for: when it runs as root on behalf of
// a user (sudo's SUDO_UID/SUDO_GID, or pkexec's PKEXEC_UID), that user;
// when it does not run as root, its own user; otherwise nothing.
std::optional<ProcessUser> DesktopUserOfThisProcess();

// True when this process runs as root.
bool RunningAsRoot();

// The executable file `name` on $PATH, or nothing.
std::optional<std::string> FindOnPath(const std::string& name);

// What kind of program a host file is.
enum class ProgramKind { kMissing, kWindows, kHost };
// kWindows for a file that starts with "MZ", kHost for another file this
// process may execute, kMissing otherwise (absent, a folder, not executable).
ProgramKind ClassifyProgram(const std::string& path);

// Starts the program with this process's environment. Waiting: answers its
// exit code (128 + the signal when a signal ended it). Not waiting: 0 once
// it started (it is reaped in the background). -1 when it cannot start;
// kLaunchTimedOut when its time limit ended it (with whatever it started).
int LaunchProcess(const ProcessLaunch& launch, bool wait);

}  // namespace Zerapet::Platform
