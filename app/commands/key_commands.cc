#include "app/commands/key_commands.h"

#include <utility>

#include "app/message_box.h"
#include "app/string_table.h"
#include "common/utf.h"
#include "ui/page_calls.h"
#include "ukey/key_info.h"
#include "ukey/key_libraries.h"
#include "ukey/usb_id_text.h"
#include "ukey/usb_scan.h"

namespace Zerapet::App {
namespace {

// The box for an "update_key_info" argument that is not a string.
constexpr std::u16string_view kKeyTypeNotText = u"Key类型参数错误";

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

// a1: the key-type name. Not a string: an error box and an empty result.
void RunUpdateKeyInfo(UKey::KeyAdapters& key_adapters, const CommandCall& call, Variant& result) {
  if (call.a1.type() != VariantType::kBStr) {
    ShowMessage(kKeyTypeNotText, TextOrId::Id(string_id::kError),
                TextOrId::Id(string_id::kProductTitle), message_kind::kError, 0);
    return;
  }
  result = Variant::BStr(UKey::BuildKeyInfo(key_adapters, Utf16ToUtf8(call.a1.bstr())));
}

void RunGetQzEndTime(const CommandCall& /*call*/, Variant& result) {
  result = Variant::BStr(UKey::GetQzEndTime());
}

void RunGetLgEndTime(const CommandCall& /*call*/, Variant& result) {
  result = Variant::BStr(UKey::GetLgEndTime());
}

}  // namespace

void DialogKeyPage::OnKeyPlugged(std::u16string_view key_type) {
  if (dialog_ != nullptr) UI::OnKeyPlugged(*dialog_, key_type);
}

void DialogKeyPage::OnKeyUnplugged() {
  if (dialog_ != nullptr) UI::OnKeyUnplugged(*dialog_);
}

void BindKeyCommands(CommandBindings& bindings, std::shared_ptr<UKey::KeyAdapters> key_adapters) {
  bindings.Bind(command_id::kIsKeyConnect, RunIsKeyConnect);
  bindings.Bind(command_id::kIsSpecificKeyConnect, RunIsSpecificKeyConnect);
  bindings.Bind(command_id::kUpdateKeyInfo,
                [key_adapters = std::move(key_adapters)](const CommandCall& call, Variant& result) {
                  RunUpdateKeyInfo(*key_adapters, call, result);
                });
  bindings.Bind(command_id::kGetQzEndTime, RunGetQzEndTime);
  bindings.Bind(command_id::kGetLgEndTime, RunGetLgEndTime);
}

}  // namespace Zerapet::App
