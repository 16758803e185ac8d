// The configuration document's commands: "get_config" (the load and the
// publication of the items), "get_data" (a named text) and
// "is_config_loaded".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_dispatch.h"
#include "app/page_item_index.h"
#include "app/settings_store.h"
#include "ukey/key_adapters.h"

namespace Zerapet::App {

struct ConfigCommandOptions {
  // The settings key's application name (the executable's name).
  std::u16string application_name = std::u16string(kDefaultApplicationName);
  // Where page indices are recorded; null: the binding keeps an index of
  // its own.
  PageItemIndex* page_items = nullptr;
  // Ends the application after both loads failed (QuitApplication). Empty:
  // nothing ends (vlmctl, which ends by itself).
  std::function<void()> quit_application;
  // Take the identifiers of the key items and run the key-presence re-check
  // after the load; null: no key steps.
  std::shared_ptr<UKey::KeyAdapters> key_adapters;
};

void BindConfigDocumentCommands(CommandBindings& bindings, ConfigCommandOptions options);

}  // namespace Zerapet::App
