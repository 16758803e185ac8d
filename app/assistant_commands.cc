#include "app/assistant_commands.h"

#include "app/config_commands.h"
#include "app/core_commands.h"
#include "app/settings_commands.h"
#include "app/system_commands.h"
#include "ui/call_js.h"

namespace Zerapet::App {
namespace {

void RunCallJs(const CommandCall& call, Variant& /*result*/) {
  UI::RunCallJsCommand(call.dialog, call.a1, call.a2, call.a3, call.a4);
}

}  // namespace

void BindAssistantCommands(CommandBindings& bindings, const AssistantCommandOptions& options) {
  BindCoreCommands(bindings);
  BindSystemCommands(bindings);
  BindSettingsCommands(bindings, SettingsStore(options.application_name));
  BindConfigDocumentCommands(bindings);
  bindings.Bind(command_id::kCallJs, RunCallJs);
}

}  // namespace Zerapet::App
