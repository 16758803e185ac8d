// The commands of Internet Explorer's settings: "get_ie_security_level"
// (the Internet zone's level index) and "reset_ie_security_level" (puts the
// Internet zone back to its recommended level).
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::App {

void BindInternetSettingsCommands(CommandBindings& bindings);

}  // namespace Zerapet::App
