// This process's own program file, its process environment, and starting
// the program again as a separate, detached process (a restart).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::Platform {

// The full path of the running executable (/proc/self/exe); nothing when it
// cannot be read.
std::optional<std::filesystem::path> OwnExecutablePath();

// The folder that holds `executable`: its full path with the last component
// removed, without a trailing separator ("/" stays for a file at the top).
std::string ExecutableFolder(const std::filesystem::path& executable);

// Sets a variable of the process environment (seen by programs this process
// starts). False when the name is empty or holds '='.
bool SetProcessVariable(std::string_view name, std::string_view value);

// Starts `program` with `arguments` after its own path and this process's
// environment, in a session of its own, not as a child to wait for: it runs
// on when this process ends. Descriptors opened with O_CLOEXEC are not
// inherited. False when the program could not be started.
bool StartDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments = {});

}  // namespace Zerapet::Platform
