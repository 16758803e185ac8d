// Whether the PC is protected: the firewall and antivirus products the
// Security Center knows (through WMI), the Windows Firewall's state and
// Automatic Updates' notification level (read where Windows keeps them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error_codes.h"

namespace Zerapet::System::Security {

struct FirewallProductInfo {
  bool enabled = false;
  std::u16string company;  // empty from root\SecurityCenter2
  std::u16string name;
  std::u16string version;  // empty from root\SecurityCenter2

  bool operator==(const FirewallProductInfo&) const = default;
};

struct AntiVirusProductInfo {
  bool enabled = false;     // real-time (on-access) scanning is on
  bool up_to_date = false;  // the signatures are up to date
  std::u16string name;
  std::u16string company;  // empty from root\SecurityCenter2
  std::u16string version;  // empty from root\SecurityCenter2

  bool operator==(const AntiVirusProductInfo&) const = default;
};

// Automatic Updates' notification levels.
namespace notification_level {
inline constexpr std::int32_t kNotConfigured = 0;
inline constexpr std::int32_t kDisabled = 1;
inline constexpr std::int32_t kNotifyBeforeDownload = 2;
inline constexpr std::int32_t kNotifyBeforeInstallation = 3;
inline constexpr std::int32_t kScheduledInstallation = 4;
}  // namespace notification_level

// "productState" of root\SecurityCenter2: bit 12 is the product (its
// real-time protection) on; a low byte of 0 is signatures up to date.
inline constexpr std::uint32_t kProductStateEnabledBit = 0x1000;
inline constexpr std::uint32_t kProductStateSignatureMask = 0xFF;

// True when Automatic Updates is set to notify before download, notify
// before installation or install on a schedule; false when it is not
// configured, disabled, or cannot be read. The level is written to
// `level` when one is given (0 on failure).
bool IsAutomaticUpdateEnabled(std::int32_t* level = nullptr);

// The Windows Firewall of the current profile is on. `enabled` is written
// only on success; REGDB_E_CLASSNOTREG on a Windows without the firewall's
// interface.
HResult IsWindowsFirewallEnabled(bool& enabled);

// The products in the order WMI returns them, from root\SecurityCenter2 or
// else root\SecurityCenter. The list is cleared first; rows delivered
// before a failure stay. A missing namespace, class or product is an empty
// list with a non-negative result when the namespace exists.
HResult GetFirewallProducts(std::vector<FirewallProductInfo>& products);
HResult GetAntiVirusProducts(std::vector<AntiVirusProductInfo>& products);

}  // namespace Zerapet::System::Security
