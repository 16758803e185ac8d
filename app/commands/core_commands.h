// The commands that need nothing beyond the application core: "messagebox",
// "delay_ms", "do_extra_startup", and the registered commands that have no
// effect ("get_public_ip", "open_security_center", "open_firewall").
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::App {

void BindCoreCommands(CommandBindings& bindings);

}  // namespace Zerapet::App
