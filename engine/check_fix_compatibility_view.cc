#include "engine/check_fix_compatibility_view.h"

#include <cstdint>
#include <vector>

#include "common/utf.h"
#include "engine/compatibility_list.h"
#include "platform/current_environment.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryRoot;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kEmulationKey =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation";
constexpr std::u16string_view kListKey =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation\\ClearableListData";
constexpr std::u16string_view kAllSitesValue = u"AllSitesCompatibilityMode";
constexpr std::u16string_view kListValue = u"UserFilter";
constexpr std::size_t kDwordSize = 4;

Platform::Registry* CurrentRegistry() {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root == nullptr ? nullptr : &root->registry();
}

// AllSitesCompatibilityMode read into a 4-byte buffer, user first.
bool AllSitesInCompatibilityView() {
  Platform::Registry* registry = CurrentRegistry();
  Platform::RegistryValue value;
  if (registry == nullptr ||
      registry->GetUserOrMachineValue(kEmulationKey, kAllSitesValue, value) !=
          Win32Error::kSuccess ||
      value.data.size() > kDwordSize) {
    return false;
  }
  for (std::uint8_t byte : value.data) {
    if (byte != 0) return true;
  }
  return false;
}

}  // namespace

bool IsInCompatibilityList(std::u16string_view site) {
  Platform::Registry* registry = CurrentRegistry();
  Platform::RegistryValue value;
  if (registry == nullptr ||
      registry->GetUserOrMachineValue(kListKey, kListValue, value) != Win32Error::kSuccess ||
      value.data.size() > kCompatibilityListReadLimit) {
    return false;
  }
  return CompatibilityListHolds(value.data, site);
}

bool AddToCompatibilityList(std::u16string_view site) {
  if (IsInCompatibilityList(site)) return true;
  Platform::Registry* registry = CurrentRegistry();
  if (registry == nullptr) return false;
  Platform::RegistryKey key;
  if (registry->OpenKey(RegistryRoot::kCurrentUser, kListKey,
                        reg_access::kRead | reg_access::kCreateSubKey | reg_access::kSetValue,
                        key) != Win32Error::kSuccess &&
      registry->CreateKey(RegistryRoot::kCurrentUser, kListKey,
                          reg_access::kRead | reg_access::kWrite, key) != Win32Error::kSuccess) {
    return false;
  }
  Platform::RegistryValue value;
  const bool read = key.GetValue(kListValue, value) == Win32Error::kSuccess;
  // Windows' read into the fixed buffer fails for a longer value, after
  // which a new one-entry list would replace it: such a list is kept.
  if (read && value.data.size() > kCompatibilityListReadLimit) return false;
  std::vector<std::uint8_t> list;
  if (read && value.type == RegType::kBinary) list = std::move(value.data);
  return key.SetValue(kListValue, RegType::kBinary, AppendToCompatibilityList(list, site)) ==
         Win32Error::kSuccess;
}

CheckResult CheckFixCompatibilityView::BeginCheck() {
  all_sites_ = AllSitesInCompatibilityView();
  return check_result::Passed;
}

CheckResult CheckFixCompatibilityView::Check(ConfigEntry& entry) {
  if (all_sites_) return check_result::Passed;
  return IsInCompatibilityList(Utf8ToUtf16(entry.text)) ? check_result::Passed
                                                        : check_result::Failed;
}

CheckResult CheckFixCompatibilityView::Fix(ConfigEntry& entry) {
  if (all_sites_) return check_result::Passed;
  return AddToCompatibilityList(Utf8ToUtf16(entry.text)) ? check_result::Passed
                                                         : check_result::Failed;
}

}  // namespace Zerapet::Assistant
