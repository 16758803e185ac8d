// The commands of the system probes: "get_version" (the Windows and
// Internet Explorer texts the page shows for this PC) and "open_ie" (opens a
// page of the assistant in Internet Explorer).
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::App {

void BindProbeCommands(CommandBindings& bindings);

}  // namespace Zerapet::App
