#include "app/config_commands.h"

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

void BindConfigDocumentCommands(CommandBindings& bindings) {
  bindings.Bind(command_id::kGetData, RunGetData);
  bindings.Bind(command_id::kIsConfigLoaded, RunIsConfigLoaded);
}

}  // namespace Zerapet::App
