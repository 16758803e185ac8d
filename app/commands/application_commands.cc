#include "app/commands/application_commands.h"

#include <utility>

#include "app/app_commands.h"
#include "app/command_table.h"

namespace Zerapet::App {

void BindApplicationCommands(CommandBindings& bindings, ApplicationCommandOptions options) {
  bindings.Bind(command_id::kShutDown,
                [](const CommandCall& /*call*/, Variant& /*result*/) { QuitApplication(); });
  bindings.Bind(command_id::kMinimize, [minimize = std::move(options.minimize_window)](
                                           const CommandCall& call, Variant& /*result*/) {
    if (minimize && call.dialog != nullptr) minimize(*call.dialog);
  });
}

}  // namespace Zerapet::App
