#include "engine/check_fix_com.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "engine/check_file_against_entry.h"
#include "engine/check_fix_registry.h"
#include "engine/registry_value_reads.h"
#include "platform/current_environment.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kAddOnSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings";
constexpr std::size_t kMaxPathChars = 260;  // terminator included
constexpr std::uint32_t kAddOnSwitchedOff = 1;

std::u16string ServerKeyPath(const ConfigEntry& entry) {
  return u"CLSID\\" + Utf8ToUtf16(entry.text) + u"\\InprocServer32";
}

std::u16string AddOnSettingsPath(const ConfigEntry& entry) {
  return std::u16string(kAddOnSettingsKey) + u"\\" + Utf8ToUtf16(entry.text);
}

bool AddOnSwitchedOff(Platform::Registry& registry, const ConfigEntry& entry,
                      std::uint32_t access) {
  RegistryKey settings;
  if (registry.OpenKey(RegistryRoot::kCurrentUser, AddOnSettingsPath(entry), access, settings) !=
      Win32Error::kSuccess) {
    return false;
  }
  RegType type = RegType::kNone;
  std::uint32_t flags = 0;
  return ReadDwordValue(settings, u"Flags", type, flags) == ValueRead::kPresent &&
         type == RegType::kDword && flags == kAddOnSwitchedOff;
}

}  // namespace

CheckResult CheckFixCOM::Check(ConfigEntry& entry) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return check_result::Failed;
  Platform::Registry& registry = root->registry();

  // A 64-bit control's server file is looked at without redirection too.
  const EntryViewScope view(entry);
  std::uint32_t access = reg_access::kRead;
  if (view.wide()) access |= reg_access::kWow64_64Key;

  std::u16string server_path;
  {
    RegistryKey server;
    if (registry.OpenKey(RegistryRoot::kClassesRoot, ServerKeyPath(entry), access, server) !=
            Win32Error::kSuccess ||
        ReadStringValue(server, u"", kMaxPathChars, server_path) != ValueRead::kPresent) {
      return check_result::Failed;  // not installed
    }
  }
  // The path is tested as registered, without expanding variables.
  const CheckResult file_result = CheckFileAgainstEntry(server_path, entry);
  if (file_result != check_result::Passed) return file_result;

  return AddOnSwitchedOff(registry, entry, access) ? check_result::Disabled : check_result::Passed;
}

CheckResult CheckFixCOM::Fix(ConfigEntry& entry) {
  const CheckResult result = Check(entry);
  if (result == check_result::Disabled) {
    Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
    RegistryKey settings;
    if (root != nullptr && root->registry().OpenKey(RegistryRoot::kCurrentUser, kAddOnSettingsKey,
                                                    reg_access::kRead | reg_access::kWrite,
                                                    settings) == Win32Error::kSuccess) {
      // A failed deletion leaves the control switched off; the answer is
      // still 2, as the next check will tell.
      settings.DeleteSubKey(Utf8ToUtf16(entry.text));
    }
    return check_result::Passed;
  }
  // A missing control is installed by its item, not here.
  if (result == check_result::Failed) return check_result::NotPossible;
  return result;
}

}  // namespace Zerapet::Assistant
