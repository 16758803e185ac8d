// The commands that end or hide the application: "shut_down" and
// "minimize".
#pragma once

#include <functional>

#include "app/command_dispatch.h"
#include "ui/bs_dialog.h"

namespace Zerapet::App {

struct ApplicationCommandOptions {
  // Minimizes the dialog's window. Empty: "minimize" does nothing.
  std::function<void(UI::IBSDialog& dialog)> minimize_window;
};

// Binds "shut_down" (19) and "minimize" (20).
void BindApplicationCommands(CommandBindings& bindings, ApplicationCommandOptions options);

}  // namespace Zerapet::App
