// The command "open_ie": opens a page of the assistant in Internet Explorer.
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::System {

void BindLaunchCommands(App::CommandBindings& bindings);

}  // namespace Zerapet::System
