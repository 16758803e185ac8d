// The command "get_config": loads the configuration document named by the
// setting "ConfigUrl" (one retry) and publishes every item to the page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/command_dispatch.h"
#include "app/page_item_index.h"
#include "app/settings_store.h"
#include "common/variant.h"
#include "ui/bs_dialog.h"

namespace Zerapet::Network {

// The bank's configuration address, used when "ConfigUrl" is not set.
inline constexpr std::u16string_view kDefaultConfigUrl =
    u"https://assistant.velmorabank.com.cn/assistant/item.xml";

// The answers of the command.
inline constexpr std::u16string_view kLoadedFirstTry = u"OutNet";
inline constexpr std::u16string_view kLoadedOnRetry = u"InNet";
inline constexpr std::u16string_view kLoadFailed = u"NetError";

struct GetConfigOptions {
  // The settings key's application name (the executable's name).
  std::u16string application_name = std::u16string(App::kDefaultApplicationName);
  // Where page indices are recorded; null: the binding keeps an index of
  // its own.
  App::PageItemIndex* page_items = nullptr;
  // Ends the application after both loads failed (QuitApplication). Empty:
  // nothing ends (vlmctl, which ends by itself).
  std::function<void()> quit_application;
};

// Runs the command's steps for the page of `dialog` (may be null: nothing
// is published then and the error box has no owner).
Variant RunGetConfig(UI::IBSDialog* dialog, const App::SettingsStore& settings,
                     App::PageItemIndex& page_items, const std::function<void()>& quit_application);

// Binds "get_config" (id 1).
void BindGetConfigCommand(App::CommandBindings& bindings, GetConfigOptions options);

}  // namespace Zerapet::Network
