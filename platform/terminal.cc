#include "platform/terminal.h"

#include <unistd.h>

namespace Zerapet::Platform {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace Zerapet::Platform
