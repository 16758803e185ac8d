#include "app/commands/named_check_commands.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "app/install_progress.h"
#include "app/message_box.h"
#include "app/string_table.h"
#include "engine/item_installation.h"
#include "engine/named_check.h"
#include "ui/current_install_index.h"
#include "ui/page_calls.h"

namespace Zerapet::App {
namespace {

using Assistant::CheckMode;
using Assistant::NamedCheckMessage;

// Not in the string table: the cache boxes have no instruction.
constexpr std::uint16_t kCacheInstructionString = 111;

void ShowNamedCheckMessage(NamedCheckMessage message) {
  switch (message) {
    case NamedCheckMessage::kSslCacheCleared:
    case NamedCheckMessage::kIeCacheCleared:
      ShowMessage(TextOrId::Id(static_cast<std::uint16_t>(
                      message == NamedCheckMessage::kSslCacheCleared ? string_id::kSslCacheCleared
                                                                     : string_id::kIeCacheCleared)),
                  TextOrId::Id(kCacheInstructionString),
                  TextOrId::Id(static_cast<std::uint16_t>(string_id::kProductTitle)),
                  message_kind::kInformation, {});
      return;
    case NamedCheckMessage::kNetworkConnected:
      ShowMessage(u"网络已连接，程序需要重启", u"提示", u"Velmora银行网银助手",
                  message_kind::kInformation, {});
      return;
  }
}

// The host of one command call: the page of the dialog that made it, the
// page's item table and the application's restart.
Assistant::NamedCheckHost MakeHost(const CommandCall& call,
                                   const NamedCheckCommandOptions& options) {
  Assistant::NamedCheckHost host;
  host.show_message = ShowNamedCheckMessage;
  if (UI::IBSDialog* dialog = call.dialog) {
    host.set_html_item_text = [dialog](std::uint32_t element, std::uint32_t text) {
      UI::SetHtmlItemText(*dialog, element, text, LoadString);
    };
    host.call_page_function = [dialog](std::u16string_view name) {
      if (name == u"show_update") {
        UI::ShowUpdate(*dialog);
      } else {
        UI::HideUpdate(*dialog);
      }
    };
  }
  host.restart_application = options.restart_application;
  if (PageItemIndex* items = options.page_items.get()) {
    host.find_item_position = [items](std::int32_t index) { return items->Find(index); };
    host.record_item_position = [items](std::int32_t index, std::size_t position) {
      items->Set(index, position);
    };
  }
  host.set_current_install_index = [](std::int32_t index) { UI::CurrentInstallIndex = index; };
  // Downloads report to the page that asked, through "setProgress".
  host.install_item = [dialog = call.dialog](Assistant::CheckItem& item) {
    const ProgressPage progress(dialog);
    return Assistant::InstallItemForThisSystem(item, ItemProgressCallback());
  };
  return host;
}

}  // namespace

void BindNamedCheckCommands(CommandBindings& bindings, const NamedCheckCommandOptions& options) {
  const auto run = [options](CheckMode mode) {
    return [options, mode](const CommandCall& call, Variant& result) {
      result = Assistant::RunNamedCheck(call.a1, mode, MakeHost(call, options));
    };
  };
  bindings.Bind(command_id::kDoCheck, run(CheckMode::kCheck));
  bindings.Bind(command_id::kDoFix, run(CheckMode::kFix));
  bindings.Bind(command_id::kDoInstall, run(CheckMode::kFix));
  bindings.Bind(command_id::kCheckIeHomePage, [](const CommandCall& /*call*/, Variant& result) {
    result = Variant::Bool(Assistant::RegistryValueEquals(
        u"HKEY_CURRENT_USER", u"Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel",
        u"HomePage", 4, 1));
  });
}

}  // namespace Zerapet::App
