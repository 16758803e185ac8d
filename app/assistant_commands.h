// Binds every command whose work exists in this program, the same way for
// the application and for vlmctl.
#pragma once

#include <string>

#include "app/command_dispatch.h"
#include "app/settings_store.h"

namespace Zerapet::App {

struct AssistantCommandOptions {
  // The name of the settings key under HKEY_CURRENT_USER\Software\Zerapet:
  // the executable's name without extension.
  std::u16string application_name = std::u16string(kDefaultApplicationName);
};

void BindAssistantCommands(CommandBindings& bindings, const AssistantCommandOptions& options);

}  // namespace Zerapet::App
