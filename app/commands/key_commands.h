// The commands of the USB-key presence: "is_key_connect" (is any of a list
// of USB identifiers attached) and "is_specific_key_connect" (is one
// identifier attached). Both scan the USB tree afresh on the calling thread.
#pragma once

#include "app/command_dispatch.h"

namespace Zerapet::App {

void BindKeyCommands(CommandBindings& bindings);

}  // namespace Zerapet::App
