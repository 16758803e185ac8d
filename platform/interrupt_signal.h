// Ending a message loop when the user interrupts the program (Ctrl+C) or
// it is asked to terminate.
#pragma once

#include "platform/message_loop.h"

namespace Zerapet::Platform {

// From now on SIGINT and SIGTERM post a quit request with `exit_code` to
// `loop`, which must be the calling thread's loop.
void QuitOnInterrupt(MessageLoop& loop, int exit_code);

}  // namespace Zerapet::Platform
