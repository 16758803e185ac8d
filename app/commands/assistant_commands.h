// Binds every page command whose work exists in this program, the same way
// for the application and for vlmctl: each subsystem's commands are thin
// adapters in a file of their own beside this one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_dispatch.h"
#include "app/page_item_index.h"
#include "app/settings_store.h"
#include "ui/bs_dialog.h"
#include "ukey/key_adapters.h"

namespace Zerapet::App {

struct AssistantCommandOptions {
  // The name of the settings key under HKEY_CURRENT_USER\Software\Zerapet:
  // the executable's name without extension.
  std::u16string application_name = std::u16string(kDefaultApplicationName);
  // Where "get_config" records page indices; null: it keeps its own.
  PageItemIndex* page_items = nullptr;
  // Ends the application after "get_config" failed twice. Empty: nothing
  // ends (vlmctl, which ends by itself).
  std::function<void()> quit_application;
  // The key adapters that "get_config" feeds and the key commands use;
  // null: the bindings keep their own.
  std::shared_ptr<UKey::KeyAdapters> key_adapters;
  // Restarts the application after an installed update, and when the
  // "connection" check finds the public Internet during a run. Empty:
  // nothing restarts (vlmctl, which ends by itself).
  std::function<void()> restart_application;
  // Minimizes the dialog's window for "minimize". Empty: nothing happens.
  std::function<void(UI::IBSDialog& dialog)> minimize_window;
};

void BindAssistantCommands(CommandBindings& bindings, AssistantCommandOptions options);

}  // namespace Zerapet::App
