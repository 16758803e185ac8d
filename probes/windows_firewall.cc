// IsWindowsFirewallEnabled: INetFwMgr's local policy, current profile,
// FirewallEnabled, read where the firewall service keeps them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probes/com_class_registration.h"
#include "probes/internet_settings_registry.h"
#include "probes/security_products.h"
#include "probes/system_module_emulation.h"

namespace Zerapet::System::Security {
namespace {

namespace reg = internet_settings_registry;

constexpr std::u16string_view kNetFwMgrClsid = u"{304CE942-6E39-40D8-943A-B913C40C9CD4}";
// Group Policy first, then the service's own settings.
constexpr std::u16string_view kPolicyKey = u"SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\";
constexpr std::u16string_view kLocalPolicyKey =
    u"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";

// The network location the machine is in (NET_FW_PROFILE_TYPE, and the
// public profile of Vista and later): a fact of the emulation, as Windows
// answers it from its network location service.
constexpr std::u16string_view kCurrentProfileFact = u"FirewallCurrentProfile";
constexpr std::uint32_t kDomainProfile = 0;
constexpr std::uint32_t kPublicProfile = 2;

std::u16string_view ProfileKeyName(std::uint32_t profile) {
  if (profile == kDomainProfile) return u"DomainProfile";
  if (profile == kPublicProfile) return u"PublicProfile";
  return u"StandardProfile";
}

std::optional<std::uint32_t> ReadMachineDword(const std::u16string& subkey,
                                              std::u16string_view name) {
  Platform::RegistryKey key;
  if (reg::OpenKey(Platform::RegistryRoot::kLocalMachine, subkey, key) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  return reg::ReadDword(key, name);
}

}  // namespace

HResult IsWindowsFirewallEnabled(bool& enabled) {
  if (reg::CurrentRegistry() == nullptr) return hresult::kFail;
  if (!IsComClassRegistered(kNetFwMgrClsid)) return kClassNotRegistered;
  const std::u16string profile(
      ProfileKeyName(ReadEmulatedMachineFact(kCurrentProfileFact).value_or(1)));
  auto value = ReadMachineDword(std::u16string(kPolicyKey) + profile, u"EnableFirewall");
  if (!value)
    value = ReadMachineDword(std::u16string(kLocalPolicyKey) + profile, u"EnableFirewall");
  // Without a setting the firewall service runs with its default: on.
  enabled = value.value_or(1) != 0;
  return hresult::kOk;
}

}  // namespace Zerapet::System::Security
