// The running processes, as a process snapshot lists them. On Windows
// (platform/windows/process_list.cc) a Toolhelp32 snapshot's executable names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Zerapet::Platform {

// The executable file name (no folder) of every running process, in process
// id order. The name is the one the kernel records at exec (/proc/<pid>/comm,
// which a Windows program under Wine also carries); when that record is cut
// to its 15-character limit, the file name of argv[0] (after the last '/' or
// '\\') is taken instead if it begins with it. Nothing when the process list cannot be read.
std::optional<std::vector<std::string>> RunningProcessNames();

// The same over an explicit proc folder (tests).
std::optional<std::vector<std::string>> RunningProcessNamesIn(const std::filesystem::path& proc);

}  // namespace Zerapet::Platform
