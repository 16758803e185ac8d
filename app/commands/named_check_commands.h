// The page's check commands: "do_check", "do_fix" and "do_install" (a check
// name or a page item index, through RunNamedCheck) and
// "check_ie_home_page" (whether a policy locks the home page).
#pragma once

#include <functional>
#include <memory>

#include "app/command_dispatch.h"
#include "app/page_item_index.h"

namespace Zerapet::App {

struct NamedCheckCommandOptions {
  // Where "get_config" records the page's item indices (the same table).
  std::shared_ptr<PageItemIndex> page_items;
  // Ends this run and starts the program again. Empty: nothing restarts
  // (vlmctl).
  std::function<void()> restart_application;
};

void BindNamedCheckCommands(CommandBindings& bindings, const NamedCheckCommandOptions& options);

}  // namespace Zerapet::App
