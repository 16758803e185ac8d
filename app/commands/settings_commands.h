// The page's settings and diagnostics commands: "save_settings",
// "load_settings", "log", "debug_print" and "open_log".
#pragma once

#include "app/command_dispatch.h"
#include "app/settings_store.h"

namespace Zerapet::App {

// Binds the commands; the settings ones work on the section "Settings" of
// `store`.
void BindSettingsCommands(CommandBindings& bindings, const SettingsStore& store);

// True when this build keeps "debug_print" output (debug builds); delivered
// builds drop it.
bool DebugPrintKept();

}  // namespace Zerapet::App
