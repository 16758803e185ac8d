// Variables of the host process's own environment (not the emulated
// Windows environment block). On Windows (platform/windows/) the process's
// own environment block, as UTF-8.
#pragma once

#include <optional>
#include <string>

namespace Zerapet::Platform {

// The value of `name`, or nothing when it is not set.
std::optional<std::string> HostEnvironmentVariable(const char* name);

}  // namespace Zerapet::Platform
