// The commands that describe this PC to the page: "get_pc_user",
// "get_pc_ip" and "get_pc_mask". Each answers a string, empty when the
// system cannot tell.
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::App {

void BindSystemCommands(CommandBindings& bindings);

}  // namespace Zerapet::App
