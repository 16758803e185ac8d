// The program's command line as the process received it: the program path
// first, then each argument (UTF-8). Recorded once by main(); read by
// commands that answer the page about how the program was started.
#pragma once

#include <string>
#include <vector>

namespace Zerapet::Platform {

void SetProcessArguments(std::vector<std::string> arguments);
// Empty until SetProcessArguments has been called.
std::vector<std::string> ProcessArguments();

// The arguments a restart of the program passes to the new instance (the
// environment root and the page's arguments), recorded once by main().
void SetRestartArguments(std::vector<std::string> arguments);
std::vector<std::string> RestartArguments();

}  // namespace Zerapet::Platform
