// Where Internet Explorer keeps its settings in the (emulated) registry, and
// the small readers the zone, mapping and proxy code share. The user's key
// is read first and the machine's second, as WinINet and urlmon read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error_codes.h"
#include "platform/registry/registry.h"

namespace Zerapet::System::internet_settings_registry {

inline constexpr std::u16string_view kInternetSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::u16string_view kZonesKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones";
inline constexpr std::u16string_view kTemplatePoliciesKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\TemplatePolicies";
inline constexpr std::u16string_view kZoneMapKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap";
inline constexpr std::u16string_view kConnectionsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// Machine-wide Internet settings are read in the machine's native view, the
// one a .reg export of the PC names (HKLM\SOFTWARE, not Wow6432Node).
inline constexpr std::uint32_t kMachineView = Platform::reg_access::kWow64_64Key;

// The registry of the current environment root; null when it cannot be opened.
Platform::Registry* CurrentRegistry();

Win32Error OpenKey(Platform::RegistryRoot root, std::u16string_view subkey,
                   Platform::RegistryKey& out);
Win32Error CreateUserKey(std::u16string_view subkey, Platform::RegistryKey& out);

// A REG_DWORD value (4 bytes or more, little-endian); nothing when missing or
// of another size.
std::optional<std::uint32_t> ReadDword(const Platform::RegistryKey& key, std::u16string_view name);
// A REG_SZ / REG_EXPAND_SZ value up to its terminator; nothing when missing.
std::optional<std::u16string> ReadString(const Platform::RegistryKey& key,
                                         std::u16string_view name);

// `name` under HKCU\<subkey>, else under HKLM\<subkey>.
std::optional<std::uint32_t> ReadUserOrMachineDword(std::u16string_view subkey,
                                                    std::u16string_view name);

}  // namespace Zerapet::System::internet_settings_registry
