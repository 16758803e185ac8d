// The start-up report for measurements: one line with the milliseconds since
// this process started, written to a descriptor number or appended to a file.
#pragma once

#include <string>

namespace Zerapet::Program {

// `where`: a descriptor number (written through /proc/self/fd) or a path.
// False when it cannot be written.
bool WriteReadyReport(const std::string& where);

}  // namespace Zerapet::Program
