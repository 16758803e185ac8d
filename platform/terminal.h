// Whether the process's standard streams are terminals.
#pragma once

namespace Zerapet::Platform {

// True when standard error is a terminal (progress bars are drawn there).
bool StandardErrorIsTerminal();

}  // namespace Zerapet::Platform
