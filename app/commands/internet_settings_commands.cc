#include "app/commands/internet_settings_commands.h"

#include <cstdint>

#include "probes/internet_settings.h"
#include "probes/zone_mapping.h"

namespace Zerapet::App {
namespace {

constexpr std::int32_t kInternetZone = static_cast<std::int32_t>(System::kZoneInternet);

// The current level index (0 custom ... 5 high) of the Internet zone, or -1
// when it cannot be read. The arguments are not used.
void RunGetIeSecurityLevel(const CommandCall& /*call*/, Variant& result) {
  std::int32_t current = -1;
  if (Failed(System::GetZoneLevel(kInternetZone, &current, nullptr))) current = -1;
  result = Variant::I4(current);
}

// Sets the Internet zone to its recommended level when the two differ. The
// result stays empty: the page is not told whether it worked.
void RunResetIeSecurityLevel(const CommandCall& /*call*/, Variant& /*result*/) {
  std::int32_t current = -1;
  std::int32_t recommended = -1;
  if (Failed(System::GetZoneLevel(kInternetZone, &current, &recommended))) return;
  if (current != recommended) System::SetZoneLevel(kInternetZone, recommended);
}

}  // namespace

void BindInternetSettingsCommands(CommandBindings& bindings) {
  bindings.Bind(command_id::kGetIeSecurityLevel, RunGetIeSecurityLevel);
  bindings.Bind(command_id::kResetIeSecurityLevel, RunResetIeSecurityLevel);
}

}  // namespace Zerapet::App
