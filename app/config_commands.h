// The page's two synchronous questions about the configuration document:
// "get_data" (a named text) and "is_config_loaded".
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::App {

void BindConfigDocumentCommands(CommandBindings& bindings);

}  // namespace Zerapet::App
