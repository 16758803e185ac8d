#include "app/commands/assistant_commands.h"

#include <memory>
#include <utility>

#include "app/command_table.h"
#include "app/commands/application_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/core_commands.h"
#include "app/commands/internet_settings_commands.h"
#include "app/commands/key_commands.h"
#include "app/commands/named_check_commands.h"
#include "app/commands/probe_commands.h"
#include "app/commands/settings_commands.h"
#include "app/commands/system_commands.h"
#include "app/commands/update_commands.h"
#include "ui/call_js.h"

namespace Zerapet::App {
namespace {

void RunCallJs(const CommandCall& call, Variant& /*result*/) {
  UI::RunCallJsCommand(call.dialog, call.a1, call.a2, call.a3, call.a4);
}

}  // namespace

void BindAssistantCommands(CommandBindings& bindings, AssistantCommandOptions options) {
  if (!options.key_adapters) options.key_adapters = std::make_shared<UKey::KeyAdapters>();
  BindCoreCommands(bindings);
  BindSystemCommands(bindings);
  BindSettingsCommands(bindings, SettingsStore(options.application_name));
  // One page item table for "get_config" and the item checks: the
  // application's, or one these bindings keep.
  std::shared_ptr<PageItemIndex> page_items =
      options.page_items != nullptr
          ? std::shared_ptr<PageItemIndex>(std::shared_ptr<void>(), options.page_items)
          : std::make_shared<PageItemIndex>();
  options.page_items = page_items.get();
  BindNamedCheckCommands(bindings, {.page_items = page_items,
                                    .restart_application = options.restart_application});
  BindConfigDocumentCommands(bindings, {.application_name = options.application_name,
                                        .page_items = options.page_items,
                                        .quit_application = std::move(options.quit_application),
                                        .key_adapters = options.key_adapters});
  BindProbeCommands(bindings);
  BindKeyCommands(bindings, options.key_adapters);
  BindInternetSettingsCommands(bindings);
  BindApplicationCommands(bindings, {.minimize_window = std::move(options.minimize_window)});
  BindUpdateCommands(bindings, {.restart_application = std::move(options.restart_application)});
  bindings.Bind(command_id::kCallJs, RunCallJs);
}

}  // namespace Zerapet::App
