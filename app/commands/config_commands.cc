#include "app/commands/config_commands.h"

#include <memory>
#include <utility>

#include "app/config_load.h"
#include "common/utf.h"
#include "engine/config_document.h"

namespace Zerapet::App {
namespace {

// a1 the data name; a name the document lacks gives the empty string.
void RunGetData(const CommandCall& call, Variant& result) {
  if (!call.a1.is(VariantType::kBStr)) return;
  result = Variant::BStrFromUtf8(Assistant::GetDataText(Utf16ToUtf8(call.a1.bstr())));
}

void RunIsConfigLoaded(const CommandCall& /*call*/, Variant& result) {
  result = Variant::Bool(Assistant::IsConfigLoaded());
}

}  // namespace

void BindConfigDocumentCommands(CommandBindings& bindings, ConfigCommandOptions options) {
  std::shared_ptr<PageItemIndex> own_index;
  PageItemIndex* page_items = options.page_items;
  if (page_items == nullptr) {
    own_index = std::make_shared<PageItemIndex>();
    page_items = own_index.get();
  }
  bindings.Bind(
      command_id::kGetConfig,
      [settings = SettingsStore(std::move(options.application_name)), page_items, own_index,
       quit = std::move(options.quit_application),
       key_adapters = std::move(options.key_adapters)](const CommandCall& call, Variant& result) {
        result = RunGetConfig(call.dialog, settings, *page_items, quit, key_adapters.get());
      });
  bindings.Bind(command_id::kGetData, RunGetData);
  bindings.Bind(command_id::kIsConfigLoaded, RunIsConfigLoaded);
}

}  // namespace Zerapet::App
