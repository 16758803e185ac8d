// IsAutomaticUpdateEnabled: the notification level of IAutomaticUpdates'
// settings, read where Windows Update keeps it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "probes/com_class_registration.h"
#include "probes/internet_settings_registry.h"
#include "probes/security_products.h"

namespace Zerapet::System::Security {
namespace {

namespace reg = internet_settings_registry;

constexpr std::u16string_view kAutomaticUpdatesClsid = u"{BFE18E9C-6D87-4450-B37C-E02F0B373803}";
constexpr std::u16string_view kPolicyKey =
    u"SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU";
constexpr std::u16string_view kLocalKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update";
// The policy's AUOptions 5: the local administrator chooses.
constexpr std::uint32_t kLocalAdminChooses = 5;

std::optional<std::uint32_t> ReadMachineDword(std::u16string_view subkey,
                                              std::u16string_view name) {
  Platform::RegistryKey key;
  if (reg::OpenKey(Platform::RegistryRoot::kLocalMachine, subkey, key) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  return reg::ReadDword(key, name);
}

bool IsLevel(std::uint32_t value) {
  return value >= static_cast<std::uint32_t>(notification_level::kDisabled) &&
         value <= static_cast<std::uint32_t>(notification_level::kScheduledInstallation);
}

// The level the settings object answers: a policy's NoAutoUpdate disables,
// a policy's AUOptions 2-4 rules; otherwise the local AUOptions 1-4; any
// other value, or none, is not configured.
std::int32_t NotificationLevel() {
  if (ReadMachineDword(kPolicyKey, u"NoAutoUpdate").value_or(0) != 0) {
    return notification_level::kDisabled;
  }
  const auto policy = ReadMachineDword(kPolicyKey, u"AUOptions");
  if (policy && *policy != kLocalAdminChooses && IsLevel(*policy) &&
      *policy != static_cast<std::uint32_t>(notification_level::kDisabled)) {
    return static_cast<std::int32_t>(*policy);
  }
  const auto local = ReadMachineDword(kLocalKey, u"AUOptions");
  if (local && IsLevel(*local)) return static_cast<std::int32_t>(*local);
  return notification_level::kNotConfigured;
}

}  // namespace

bool IsAutomaticUpdateEnabled(std::int32_t* level) {
  std::int32_t answer = notification_level::kNotConfigured;
  if (reg::CurrentRegistry() != nullptr && IsComClassRegistered(kAutomaticUpdatesClsid)) {
    answer = NotificationLevel();
  }
  if (level != nullptr) *level = answer;
  return answer > notification_level::kDisabled;
}

}  // namespace Zerapet::System::Security
