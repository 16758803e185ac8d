#include "engine/check_fix_ie_homepage.h"

#include <cstdint>
#include <string_view>

#include "engine/registry_value_reads.h"
#include "platform/current_environment.h"

namespace Zerapet::Assistant {
namespace {

namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kControlPanelPolicyKey =
    u"SOFTWARE\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr std::u16string_view kHomepage = u"Homepage";

// The policy key, invalid when it is missing or cannot be opened.
Platform::RegistryKey OpenPolicyKey() {
  Platform::RegistryKey key;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return key;
  root->registry().OpenKey(Platform::RegistryRoot::kCurrentUser, kControlPanelPolicyKey,
                           reg_access::kRead | reg_access::kCreateSubKey | reg_access::kSetValue,
                           key);
  return key;
}

bool HomePageLocked(const Platform::RegistryKey& key) {
  Platform::RegType type = Platform::RegType::kNone;
  std::uint32_t value = 0;
  return key.valid() && ReadDwordValue(key, kHomepage, type, value) == ValueRead::kPresent &&
         type == Platform::RegType::kDword && value != 0;
}

}  // namespace

CheckResult CheckFixIEHomepage::BeginCheck() {
  return HomePageLocked(OpenPolicyKey()) ? check_result::Failed : check_result::Passed;
}

CheckResult CheckFixIEHomepage::BeginFix() {
  Platform::RegistryKey key = OpenPolicyKey();
  if (!HomePageLocked(key)) return check_result::Passed;
  return key.DeleteValue(kHomepage) == Win32Error::kSuccess ? check_result::Passed
                                                            : check_result::Failed;
}

CheckResult CheckFixIEHomepage::Check(ConfigEntry& /*entry*/) { return check_result::NotPossible; }
CheckResult CheckFixIEHomepage::Fix(ConfigEntry& /*entry*/) { return check_result::NotPossible; }

}  // namespace Zerapet::Assistant
