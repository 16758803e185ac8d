#include "app/commands/key_commands.h"

#include "ukey/usb_id_text.h"
#include "ukey/usb_scan.h"

namespace Zerapet::App {
namespace {

// a1: identifiers in hexadecimal, separated by '|' or ',' ("96e|0x0a12").
// Not a string: empty result. An empty list answers false.
void RunIsKeyConnect(const CommandCall& call, Variant& result) {
  if (call.a1.type() != VariantType::kBStr) return;
  const auto ids = UKey::ParseUsbIdList(call.a1.bstr());
  result = Variant::Bool(UKey::IsAnyUsbIdConnected(ids));
}

// a1: one identifier, "0x" hexadecimal, "0" octal or decimal. Not a string:
// empty result.
void RunIsSpecificKeyConnect(const CommandCall& call, Variant& result) {
  if (call.a1.type() != VariantType::kBStr) return;
  result = Variant::Bool(UKey::IsUsbIdConnected(UKey::ParseUsbIdNumber(call.a1.bstr())));
}

}  // namespace

void BindKeyCommands(CommandBindings& bindings) {
  bindings.Bind(command_id::kIsKeyConnect, RunIsKeyConnect);
  bindings.Bind(command_id::kIsSpecificKeyConnect, RunIsSpecificKeyConnect);
}

}  // namespace Zerapet::App
