// How long this process has been running, on the boot-time clock the kernel
// records process starts with.
#pragma once

#include <optional>

namespace Zerapet::Platform {

// Milliseconds from the kernel's record of this process's start to now, at
// the resolution of that record (the clock tick, usually 10 ms); nothing
// when it cannot be read.
std::optional<long> MillisecondsSinceProcessStart();

}  // namespace Zerapet::Platform
