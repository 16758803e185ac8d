#include "net/get_config_command.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/command_table.h"
#include "app/message_box.h"
#include "app/string_table.h"
#include "common/utf.h"
#include "engine/config_document.h"
#include "net/config_loader.h"
#include "probes/wow64.h"
#include "ui/page_calls.h"

namespace Zerapet::Network {
namespace {

constexpr std::u16string_view kConfigUrlValue = u"ConfigUrl";

// Loads the document from the address "ConfigUrl" names now; read afresh
// on every try.
bool LoadFromSetting(const App::SettingsStore& settings) {
  const std::u16string source =
      settings.ReadString(App::kSettingsSection, kConfigUrlValue, kDefaultConfigUrl);
  return Succeeded(LoadConfigDocument(source));
}

// Items only for 64-bit Windows are left out on a 32-bit one.
bool ShownOnThisMachine(const Assistant::CheckItem& item) {
  return item.GetAttribute("bit") != "64" || System::Is64BitSystem();
}

// Reports every item to the page with setItemInfo, attribute by attribute
// in the order of the item's attribute map, and records which document
// position each page index shows.
void PublishItems(UI::IBSDialog* dialog, App::PageItemIndex& page_items) {
  std::uint32_t page_index = 0;
  const std::size_t count = Assistant::GetItemCount();
  for (std::size_t position = 0; position < count; ++position) {
    const Assistant::CheckItem* item = Assistant::GetItemAt(position);
    if (item == nullptr || !ShownOnThisMachine(*item)) continue;
    for (const auto& [name, value] : item->attributes) {
      if (dialog != nullptr) UI::SetItemInfo(*dialog, page_index, name, Utf8ToUtf16(value));
      // The USB-key work joins here: for "keyid" of an item whose "cls" is
      // "key", the identifiers go to the key adapter of the item's type.
    }
    page_items.Set(static_cast<std::int32_t>(page_index), position);
    ++page_index;
  }
}

void ReportLoadFailure(UI::IBSDialog* dialog) {
  const UI::WindowHandle owner = dialog != nullptr ? dialog->GetWindowHandle() : 0;
  App::ShowMessage(App::TextOrId::Id(App::string_id::kConfigLoadFailed),
                   App::TextOrId::Id(App::string_id::kError),
                   App::TextOrId::Id(App::string_id::kProductTitle), App::message_kind::kError,
                   owner);
}

}  // namespace

Variant RunGetConfig(UI::IBSDialog* dialog, const App::SettingsStore& settings,
                     App::PageItemIndex& page_items,
                     const std::function<void()>& quit_application) {
  std::u16string_view answer = kLoadedFirstTry;
  if (!LoadFromSetting(settings)) answer = LoadFromSetting(settings) ? kLoadedOnRetry : kLoadFailed;

  if (answer == kLoadFailed) {
    ReportLoadFailure(dialog);
    if (quit_application) quit_application();
  } else {
    PublishItems(dialog, page_items);
  }
  // The USB-key work joins here: the key-presence re-check runs once in
  // every case (it may call onKeyPlugged or onKeyUnplugged).
  return Variant::BStr(std::u16string(answer));
}

void BindGetConfigCommand(App::CommandBindings& bindings, GetConfigOptions options) {
  std::shared_ptr<App::PageItemIndex> own_index;
  App::PageItemIndex* page_items = options.page_items;
  if (page_items == nullptr) {
    own_index = std::make_shared<App::PageItemIndex>();
    page_items = own_index.get();
  }
  bindings.Bind(
      App::command_id::kGetConfig,
      [settings = App::SettingsStore(std::move(options.application_name)), page_items, own_index,
       quit = std::move(options.quit_application)](const App::CommandCall& call, Variant& result) {
        result = RunGetConfig(call.dialog, settings, *page_items, quit);
      });
}

}  // namespace Zerapet::Network
