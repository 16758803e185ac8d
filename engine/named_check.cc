#include "engine/named_check.h"

#include <array>
#include <string>

#include "common/utf.h"
#include "engine/certificate_operations.h"
#include "engine/registry_value_reads.h"
#include "platform/current_environment.h"
#include "platform/registry/registry.h"
#include "platform/trace.h"
#include "probes/internet_settings.h"
#include "probes/network_probes.h"
#include "probes/security_products.h"

namespace Zerapet::Assistant {
namespace {

namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kHomePagePolicyKey =
    u"Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr std::u16string_view kHomePageValue = u"HomePage";
constexpr std::u16string_view kEmulationKey =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation";
constexpr std::u16string_view kAllSitesCompatibilityMode = u"AllSitesCompatibilityMode";
constexpr std::uint32_t kRegDword = 4;
constexpr std::size_t kValueBufferSize = 1024;

constexpr std::u16string_view kNewerCfcaRoot = u"CFCA GT CA";
constexpr std::string_view kNewerCfcaResource = "CFCA_GT_CA";

constexpr std::uint32_t kPublicProbeLimitMs = 4000;
constexpr std::uint32_t kConfigProbeLimitMs = 1000;

// String-table ids of the cache buttons' status texts.
constexpr std::uint32_t kStatusElementString = 117;
constexpr std::uint32_t kCleaningString = 118;
constexpr std::uint32_t kCleanedString = 119;

// ClearIECache's flags: history and temporary files, and cookies too.
constexpr std::uint32_t kClearHistoryAndFiles = 3;
constexpr std::uint32_t kClearEverything = 7;

// Set once the first "connection" check of this run has ended.
std::atomic<bool> connection_checked{false};

// The emulated registry's root of an upper-case long root name. The two
// roots Windows has but this system does not emulate open nothing.
std::optional<Platform::RegistryRoot> RootOfName(std::u16string_view name) {
  struct Named {
    std::u16string_view name;
    Platform::RegistryRoot root;
  };
  static constexpr std::array<Named, 5> kRoots = {{
      {u"HKEY_LOCAL_MACHINE", Platform::RegistryRoot::kLocalMachine},
      {u"HKEY_CURRENT_USER", Platform::RegistryRoot::kCurrentUser},
      {u"HKEY_CLASSES_ROOT", Platform::RegistryRoot::kClassesRoot},
      {u"HKEY_USERS", Platform::RegistryRoot::kUsers},
      {u"HKEY_CURRENT_CONFIG", Platform::RegistryRoot::kCurrentConfig},
  }};
  for (const Named& named : kRoots) {
    if (named.name == name) return named.root;
  }
  return std::nullopt;
}

Platform::RegistryKey OpenNamedKey(std::u16string_view root, std::u16string_view path,
                                   std::uint32_t access) {
  Platform::RegistryKey key;
  const auto registry_root = RootOfName(root);
  Platform::EnvironmentRoot* environment = Platform::CurrentEnvironment();
  if (!registry_root || environment == nullptr) return key;
  environment->registry().OpenKey(*registry_root, path, access, key);
  return key;
}

// Reads the value as the 1024-byte buffer holds it; true when it is there
// with this type and at least 4 bytes.
bool ReadTypedValue(const Platform::RegistryKey& key, std::u16string_view name, std::uint32_t type,
                    std::vector<std::uint8_t>& data) {
  if (!key.valid()) return false;
  Platform::RegType stored = Platform::RegType::kNone;
  if (ReadBytesValue(key, name, kValueBufferSize, stored, data) != ValueRead::kPresent) {
    return false;
  }
  return static_cast<std::uint32_t>(stored) == type;
}

bool Present(HResult result) { return result == 0; }

// ---- checks with a list ------------------------------------------------------

bool RunCfcaList(CheckList& list, CheckMode mode) {
  if (mode == CheckMode::kCheck) {
    bool result = RunListCheck(list, true) == check_result::Passed;
    for (std::u16string_view store : {u"ROOT", u"CA"}) {
      if (!Present(FindCertificateByCommonName(kNewerCfcaRoot, store))) result = false;
    }
    return result;
  }
  bool result = RunListFix(list) == check_result::Passed;
  for (std::u16string_view store : {u"ROOT", u"CA"}) {
    if (!Present(FindCertificateByCommonName(kNewerCfcaRoot, store)) &&
        Failed(ImportResourceCertificate(kNewerCfcaResource, store))) {
      result = false;
    }
  }
  return result;
}

bool RunListByName(std::string_view name, CheckList& list, CheckMode mode) {
  if (name == "cfca") return RunCfcaList(list, mode);
  if (name == "compatibility" || name == "trust") {
    if (mode == CheckMode::kFix) return RunListFix(list) == check_result::Passed;
    if (name == "compatibility") {
      WriteRegistryValueIfPresent(u"HKEY_CURRENT_USER", kEmulationKey, kAllSitesCompatibilityMode,
                                  kRegDword, 0);
    }
    return RunListCheck(list, true) == check_result::Passed;
  }
  if (name == "dns") {
    if (mode == CheckMode::kFix) return false;
    return ConnectionState.load() == 2 && RunListCheck(list, true) == check_result::Passed;
  }
  const std::string text(name);
  if (mode == CheckMode::kFix) {
    const bool result = RunListFix(list) == check_result::Passed;
    Platform::TraceFormat("Fixing  %s result %08X", text.c_str(), result ? 1U : 0U);
    return result;
  }
  const CheckResult g = RunListCheck(list, false);
  Platform::TraceFormat("Checking  %s result %08X", text.c_str(), static_cast<unsigned>(g));
  if (name == "url" && ConnectionState.load() != 2) return false;
  return g == check_result::Passed;
}

// ---- built-in checks ------------------------------------------------------------

bool RunLevel(CheckMode mode) {
  bool result = true;
  bool changed = false;
  for (std::int32_t zone : {3, 2, 4}) {
    std::int32_t current = -1;
    std::int32_t recommended = -1;
    if (Failed(System::GetZoneLevel(zone, &current, &recommended)) || current == recommended) {
      continue;
    }
    if (mode == CheckMode::kCheck) {
      result = false;
      continue;
    }
    if (Failed(System::SetZoneLevel(zone, recommended))) result = false;
    changed = true;
  }
  if (changed) {
    if (CheckList* registry = FindCheckList("registry")) {
      RunListCheck(*registry, false);
      RunListFix(*registry);
    }
  }
  return result;
}

bool RunCacheButton(bool ssl, CheckMode mode, const NamedCheckHost& host) {
  if (mode == CheckMode::kCheck) return false;
  if (host.set_html_item_text) host.set_html_item_text(kStatusElementString, kCleaningString);
  if (ssl) {
    System::ClearSslCache(nullptr);
    if (host.show_message) host.show_message(NamedCheckMessage::kSslCacheCleared);
  } else {
    // The box comes before the cleaning, as the page expects.
    if (host.show_message) host.show_message(NamedCheckMessage::kIeCacheCleared);
    System::ClearIECache(kClearEverything);
  }
  if (host.set_html_item_text) host.set_html_item_text(kStatusElementString, kCleanedString);
  return true;
}

bool RunConnection(const NamedCheckHost& host) {
  const bool first_check = !connection_checked.exchange(true);
  std::int32_t state = 0;
  if (System::IsInternetConnected()) {
    if (System::ProbePublicSite(kPublicProbeLimitMs) != 0) {
      // The program restarts when the public Internet appears during a
      // run, never at the run's first check: a PC that has the network
      // from the start keeps running, and a restarted program does not
      // restart again.
      if (ConnectionState.load() != 2 && !first_check) {
        if (host.show_message) host.show_message(NamedCheckMessage::kNetworkConnected);
        if (host.restart_application) host.restart_application();
      }
      state = 2;
    } else {
      state = System::ProbeConfigServer(kConfigProbeLimitMs) != 0 ? 1 : 0;
    }
  }
  ConnectionState.store(state);
  if (host.call_page_function)
    host.call_page_function(state == 0 ? u"hide_update" : u"show_update");
  return state == 1 || state == 2;
}

// The Security Center's antivirus products; none when they cannot be read.
std::optional<std::vector<AntiVirusState>> AntiVirusProducts() {
  std::vector<System::Security::AntiVirusProductInfo> listed;
  if (Failed(System::Security::GetAntiVirusProducts(listed))) return std::nullopt;
  std::vector<AntiVirusState> products;
  products.reserve(listed.size());
  for (const auto& product : listed) {
    products.push_back({product.name, product.enabled, product.up_to_date});
  }
  return products;
}

Variant RunAntiSoftware() {
  Platform::TraceFormat("CheckFix type  %s  ", "antisoftware");
  for (int line : {1530, 1533, 1539}) Platform::TraceFormat("LINE: %d", line);
  const std::optional<std::vector<AntiVirusState>> products = AntiVirusProducts();
  for (int line : {1542, 1546, 1561, 1570, 1576}) Platform::TraceFormat("LINE: %d", line);
  std::u16string text = AntiSoftwareText(products);
  Platform::TraceWrite(Utf16ToUtf8(text));
  Platform::TraceFormat("CheckFix type  %s  ", "antisoftware");
  return Variant::BStr(std::move(text));
}

// On when the Windows Firewall is on (when that can be read) and every
// firewall product the Security Center lists is enabled.
bool RunFirewall() {
  bool result = false;
  bool enabled = false;
  if (Succeeded(System::Security::IsWindowsFirewallEnabled(enabled))) result = enabled;
  std::vector<System::Security::FirewallProductInfo> products;
  if (Succeeded(System::Security::GetFirewallProducts(products))) {
    for (const auto& product : products) {
      if (!product.enabled) return false;
    }
  }
  return result;
}

// False only when the Security Center answers with no antivirus product.
bool RunAntivirus() {
  std::vector<System::Security::AntiVirusProductInfo> products;
  return !(Succeeded(System::Security::GetAntiVirusProducts(products)) && products.empty());
}

bool RunBuiltIn(std::string_view name, CheckMode mode, const NamedCheckHost& host) {
  if (name == "level") return RunLevel(mode);
  if (name == "cache") {
    if (mode == CheckMode::kFix) {
      System::ClearSslCache(nullptr);
      System::ClearIECache(kClearHistoryAndFiles);
    }
    return true;
  }
  if (name == "sslcache") return RunCacheButton(true, mode, host);
  if (name == "iecache") return RunCacheButton(false, mode, host);
  if (name == "proxy") return System::IsProxyEnabled(nullptr) == 1;
  if (name == "home_page") {
    if (mode == CheckMode::kCheck) {
      return !RegistryValueEquals(u"HKEY_CURRENT_USER", kHomePagePolicyKey, kHomePageValue,
                                  kRegDword, 1);
    }
    return WriteRegistryValueIfPresent(u"HKEY_CURRENT_USER", kHomePagePolicyKey, kHomePageValue,
                                       kRegDword, 0);
  }
  if (name == "firewall") return RunFirewall();
  if (name == "antivirus") return RunAntivirus();
  if (name == "winupdate") return System::Security::IsAutomaticUpdateEnabled();
  if (name == "connection") return RunConnection(host);
  return false;
}

Variant RunNamedItem(std::int32_t page_index, CheckMode mode, const NamedCheckHost& host) {
  std::size_t position = 0;
  std::optional<std::size_t> found;
  if (host.find_item_position) found = host.find_item_position(page_index);
  if (found) {
    position = *found;
  } else if (host.record_item_position) {
    host.record_item_position(page_index, 0);
  }
  CheckItem* item = GetItemAt(position);
  if (item == nullptr) return {};
  if (mode == CheckMode::kFix) {
    if (host.set_current_install_index) host.set_current_install_index(page_index);
    const CheckResult g = CheckItemForThisSystem(*item);
    if (g == check_result::Disabled) {
      RepairItemControls(*item, host);
    } else if (g == check_result::Failed || g == check_result::Outdated) {
      // A key driver is not installed while no network was found.
      if ((ConnectionState.load() > 0 || item->GetAttribute("cls") != "key") && host.install_item) {
        host.install_item(*item);
      }
    }
  }
  return Variant::I4(ItemStatus(CheckItemForThisSystem(*item)));
}

}  // namespace

std::int32_t ItemStatus(CheckResult result) {
  switch (result) {
    case check_result::Passed:
      return 0;
    case check_result::Disabled:
      return 1;
    case check_result::Outdated:
      return 2;
    default:
      return 3;
  }
}

std::u16string AntiSoftwareText(const std::optional<std::vector<AntiVirusState>>& products) {
  std::u16string text = u"未发现杀毒软件";
  if (!products) return text;
  for (const AntiVirusState& product : *products) {
    if (product.enabled && product.up_to_date) return product.name;
    text = product.enabled ? u"已过期" : u"未启用";
  }
  return text;
}

bool RegistryValueEquals(std::u16string_view root, std::u16string_view key,
                         std::u16string_view name, std::uint32_t type, std::uint32_t expected) {
  std::vector<std::uint8_t> data;
  if (!ReadTypedValue(OpenNamedKey(root, key, reg_access::kQueryValue), name, type, data) ||
      data.size() < 4) {
    return false;
  }
  std::uint32_t stored = 0;
  for (std::size_t i = 0; i < 4; ++i) stored |= static_cast<std::uint32_t>(data[i]) << (8 * i);
  return stored == expected;
}

bool WriteRegistryValueIfPresent(std::u16string_view root, std::u16string_view key,
                                 std::u16string_view name, std::uint32_t type,
                                 std::uint32_t value) {
  Platform::RegistryKey opened =
      OpenNamedKey(root, key, reg_access::kQueryValue | reg_access::kSetValue);
  std::vector<std::uint8_t> data;
  if (!ReadTypedValue(opened, name, type, data)) return false;
  // The stored length is kept; the number fills its first bytes.
  std::vector<std::uint8_t> written(data.size(), 0);
  for (std::size_t i = 0; i < written.size() && i < 4; ++i) {
    written[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return opened.SetValue(name, static_cast<Platform::RegType>(type), written) ==
         Win32Error::kSuccess;
}

void RepairItemControls(CheckItem& item, const NamedCheckHost& host) {
  CheckList controls{"clsid", {}};
  for (const ConfigEntry& detect : item.detect) {
    if (detect.GetAttribute("dtype") != "clsid") continue;
    ConfigEntry entry;
    entry.text = detect.text;
    controls.entries.push_back(std::move(entry));
  }
  RunListCheck(controls, false);
  bool disabled = false;
  for (const ConfigEntry& entry : controls.entries) {
    if (entry.status == check_result::Disabled) disabled = true;
  }
  if (disabled) RunListFix(controls);
  if (RunItemCheck(item, false) == check_result::Disabled && host.install_item) {
    host.install_item(item);
  }
}

bool ConnectionCheckedBefore() { return connection_checked.load(); }

Variant RunNamedCheck(const Variant& argument, CheckMode mode, const NamedCheckHost& host) {
  if (argument.type() == VariantType::kI4) return RunNamedItem(argument.i4(), mode, host);
  if (argument.type() != VariantType::kBStr) return {};
  const std::string name = Utf16ToUtf8(argument.bstr());
  if (CheckList* list = FindCheckList(name)) return Variant::Bool(RunListByName(name, *list, mode));
  if (name == "antisoftware") return RunAntiSoftware();
  return Variant::Bool(RunBuiltIn(name, mode, host));
}

}  // namespace Zerapet::Assistant
