#include "app/config_load.h"

#include <cstddef>
#include <cstdint>

#include "app/commands/key_commands.h"
#include "app/message_box.h"
#include "app/string_table.h"
#include "common/utf.h"
#include "engine/config_document.h"
#include "net/config_loader.h"
#include "probes/wow64.h"
#include "ui/page_calls.h"

namespace Zerapet::App {
namespace {

constexpr std::u16string_view kConfigUrlValue = u"ConfigUrl";

// Loads the document from the address "ConfigUrl" names now; read afresh
// on every try.
bool LoadFromSetting(const SettingsStore& settings) {
  const std::u16string source =
      settings.ReadString(kSettingsSection, kConfigUrlValue, kDefaultConfigUrl);
  return Succeeded(Network::LoadConfigDocument(source));
}

// Items only for 64-bit Windows are left out on a 32-bit one.
bool ShownOnThisMachine(const Assistant::CheckItem& item) {
  return item.GetAttribute("bit") != "64" || System::Is64BitSystem();
}

// Reports every item to the page with setItemInfo, attribute by attribute
// in the order of the item's attribute map, and records which document
// position each page index shows.
void PublishItems(UI::IBSDialog* dialog, PageItemIndex& page_items,
                  UKey::KeyAdapters* key_adapters) {
  std::uint32_t page_index = 0;
  const std::size_t count = Assistant::GetItemCount();
  for (std::size_t position = 0; position < count; ++position) {
    const Assistant::CheckItem* item = Assistant::GetItemAt(position);
    if (item == nullptr || !ShownOnThisMachine(*item)) continue;
    for (const auto& [name, value] : item->attributes) {
      if (dialog != nullptr) UI::SetItemInfo(*dialog, page_index, name, Utf8ToUtf16(value));
      if (key_adapters != nullptr && name == "keyid" && item->GetAttribute("cls") == "key") {
        key_adapters->AddKeyIds(item->GetAttribute("type"), value);
      }
    }
    page_items.Set(static_cast<std::int32_t>(page_index), position);
    ++page_index;
  }
}

void ReportLoadFailure(UI::IBSDialog* dialog) {
  const UI::WindowHandle owner = dialog != nullptr ? dialog->GetWindowHandle() : 0;
  ShowMessage(TextOrId::Id(string_id::kConfigLoadFailed), TextOrId::Id(string_id::kError),
              TextOrId::Id(string_id::kProductTitle), message_kind::kError, owner);
}

}  // namespace

void RecordPageItems(PageItemIndex& page_items) { PublishItems(nullptr, page_items, nullptr); }

Variant RunGetConfig(UI::IBSDialog* dialog, const SettingsStore& settings,
                     PageItemIndex& page_items, const std::function<void()>& quit_application,
                     UKey::KeyAdapters* key_adapters) {
  std::u16string_view answer = kLoadedFirstTry;
  if (!LoadFromSetting(settings)) answer = LoadFromSetting(settings) ? kLoadedOnRetry : kLoadFailed;

  if (answer == kLoadFailed) {
    ReportLoadFailure(dialog);
    if (quit_application) quit_application();
  } else {
    PublishItems(dialog, page_items, key_adapters);
  }
  // The key-presence re-check runs once in every case.
  if (key_adapters != nullptr) {
    DialogKeyPage page(dialog);
    UKey::RecheckKeyPresence(*key_adapters, &page);
  }
  return Variant::BStr(std::u16string(answer));
}

}  // namespace Zerapet::App
