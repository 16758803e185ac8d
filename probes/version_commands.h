// The command "get_version": the Windows and Internet Explorer texts the
// page shows for this PC.
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::System {

// Binds "get_version" and, with BindLaunchCommands, "open_ie".
void BindVersionCommands(App::CommandBindings& bindings);

}  // namespace Zerapet::System
