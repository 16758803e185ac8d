// The configuration load of "get_config": loads the configuration document
// named by the setting "ConfigUrl" through the loader (one retry), reports a
// failure in a box and publishes every item to the page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/page_item_index.h"
#include "app/settings_store.h"
#include "common/variant.h"
#include "net/config_loader.h"
#include "ui/bs_dialog.h"
#include "ukey/key_adapters.h"

namespace Zerapet::App {

// The bank's configuration address, used when "ConfigUrl" is not set.
inline constexpr std::u16string_view kDefaultConfigUrl = Network::kDefaultConfigUrl;

// The answers of the command.
inline constexpr std::u16string_view kLoadedFirstTry = u"OutNet";
inline constexpr std::u16string_view kLoadedOnRetry = u"InNet";
inline constexpr std::u16string_view kLoadFailed = u"NetError";

// Runs the command's steps for the page of `dialog` (may be null: nothing
// is published then and the error box has no owner). The identifiers of
// key items go to `key_adapters`, which are re-checked at the end (null:
// neither happens).
// Records which document position each page index shows, as "get_config"
// does after a load, for a document loaded some other way (vlmctl).
void RecordPageItems(PageItemIndex& page_items);

Variant RunGetConfig(UI::IBSDialog* dialog, const SettingsStore& settings,
                     PageItemIndex& page_items, const std::function<void()>& quit_application,
                     UKey::KeyAdapters* key_adapters = nullptr);

}  // namespace Zerapet::App
