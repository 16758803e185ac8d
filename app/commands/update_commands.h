// The assistant's self-update: "check_update" (silent flag in a1), its boxes,
// the installation and the restart.
#pragma once

#include <functional>

#include "app/command_dispatch.h"

namespace Zerapet::App {

struct UpdateCommandOptions {
  // Restarts the application after an installed update (RestartApplication).
  // Empty: nothing restarts (vlmctl, which ends by itself).
  std::function<void()> restart_application;
};

void BindUpdateCommands(CommandBindings& bindings, UpdateCommandOptions options);

}  // namespace Zerapet::App
