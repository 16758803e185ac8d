#include "app/commands/system_commands.h"

#include <string>
#include <utility>

#include "common/utf.h"
#include "platform/host_network.h"

namespace Zerapet::App {
namespace {

// The longest user name the page is given; a longer one is not read at all.
constexpr std::size_t kMaximumUserNameLength = 500;

// The text form of an address argument: a string unchanged, an integer or
// boolean in decimal (true is -1); any other kind gives the empty text,
// which matches no interface.
std::string AddressText(const Variant& value) {
  switch (value.type()) {
    case VariantType::kBStr:
      return Utf16ToUtf8(value.bstr());
    case VariantType::kI4:
    case VariantType::kInt:
      return std::to_string(value.i4());
    case VariantType::kBool:
      return std::to_string(value.variant_bool());
    default:
      return {};
  }
}

void RunGetUser(const CommandCall& /*call*/, Variant& result) {
  std::u16string name = Utf8ToUtf16(Platform::CurrentUserName());
  if (name.size() > kMaximumUserNameLength) name.clear();
  result = Variant::BStr(std::move(name));
}

void RunGetIp(const CommandCall& /*call*/, Variant& result) {
  result = Variant::BStrFromUtf8(Platform::HostIpv4Address());
}

void RunGetMask(const CommandCall& call, Variant& result) {
  result = Variant::BStrFromUtf8(Platform::Ipv4NetmaskOf(AddressText(call.a1)));
}

}  // namespace

void BindSystemCommands(CommandBindings& bindings) {
  bindings.Bind(command_id::kGetPcUser, RunGetUser);
  bindings.Bind(command_id::kGetPcIp, RunGetIp);
  bindings.Bind(command_id::kGetPcMask, RunGetMask);
}

}  // namespace Zerapet::App
