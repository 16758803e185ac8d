#include "probes/os_version.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "platform/current_environment.h"
#include "probes/file_version.h"
#include "probes/resolve_export.h"
#include "probes/system_module_emulation.h"

namespace Zerapet::System {
namespace {

using Platform::EnvironmentRoot;
using Platform::RegistryKey;
using Platform::RegistryRoot;

constexpr std::uint32_t kReadWriteAccess = 0x2001F;
constexpr std::u16string_view kCurrentVersionKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::u16string_view kProductOptionsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr std::u16string_view kSessionEnvironmentKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::u16string_view kInternetExplorerKey = u"SOFTWARE\\Microsoft\\Internet Explorer";
constexpr std::u16string_view kAppPathsKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

// A string value read into a buffer of `buffer_bytes`: its characters up to
// the terminator. Nothing when the key or value is missing or too large.
std::optional<std::u16string> ReadText(EnvironmentRoot& root, std::u16string_view subkey,
                                       std::u16string_view name, std::uint32_t access,
                                       std::uint32_t buffer_bytes) {
  RegistryKey key;
  if (root.registry().OpenKey(RegistryRoot::kLocalMachine, subkey, access, key) !=
      Win32Error::kSuccess) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> buffer(buffer_bytes);
  std::uint32_t size = buffer_bytes;
  if (key.QueryValue(name, nullptr, buffer.data(), &size) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(buffer[i] | buffer[i + 1] << 8);
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

// ProductOptions\ProductType as the kernel reads it at boot; a missing value
// is a workstation, as on Windows.
std::uint8_t ProductType(EnvironmentRoot& root) {
  const auto text = ReadText(root, kProductOptionsKey, u"ProductType",
                             Platform::reg_access::kRead | Platform::reg_access::kWow64_64Key, 512);
  if (text == u"LanmanNT") return 2;  // domain controller
  if (text == u"ServerNT") return 3;
  return kWorkstationProductType;
}

std::uint16_t NativeArchitecture(EnvironmentRoot& root) {
  const auto text = ReadText(root, kSessionEnvironmentKey, u"PROCESSOR_ARCHITECTURE",
                             Platform::reg_access::kRead | Platform::reg_access::kWow64_64Key, 512);
  if (text == u"AMD64") return kArchitectureX64;
  if (text == u"IA64") return kArchitectureItanium;
  if (text == u"x86") return kArchitectureX86;
  return root.settings().machine_is_64bit ? kArchitectureX64 : kArchitectureX86;
}

// GetSystemDirectoryW + "\kernel32.dll", mapped into the root.
std::optional<std::filesystem::path> Kernel32Path(EnvironmentRoot& root) {
  const auto system_root = root.environment().Get(u"SystemRoot");
  if (!system_root) return std::nullopt;
  return root.MapPath(*system_root + u"\\system32\\kernel32.dll");
}

bool FileExists(EnvironmentRoot& root, const std::u16string& path) {
  if (path.empty()) return false;
  const auto host = root.MapPath(path);
  std::error_code ec;
  return host && std::filesystem::exists(*host, ec) && !std::filesystem::is_directory(*host, ec);
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (std::size_t pos = text.find(from); pos != std::u16string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

bool Has(const WindowsVersionInfo& info, std::uint16_t bit) { return (info.suite_mask & bit) != 0; }

std::u16string Windows2000Name(const WindowsVersionInfo& info) {
  std::u16string name = u"Windows 2000";
  if (info.product_type == kWorkstationProductType) return name + u" 专业版";
  if (Has(info, suite::kDatacenter)) return name + u" 数据中心版";
  if (Has(info, suite::kEnterprise)) return name + u" 高级服务器版";
  return name + u" 服务器版";
}

std::u16string WindowsXpName(const WindowsVersionInfo& info) {
  return std::u16string(u"Windows XP ") + (Has(info, suite::kPersonal) ? u" 家庭版" : u" 专业版");
}

std::u16string Server2003Edition(const WindowsVersionInfo& info) {
  if (info.product_type == kWorkstationProductType) return {};
  switch (info.processor_architecture) {
    case kArchitectureItanium:
      if (Has(info, suite::kDatacenter)) return u" Datacenter Edition for Itanium-based Systems";
      if (Has(info, suite::kEnterprise)) return u" Enterprise Edition for Itanium-based Systems";
      return {};
    case kArchitectureX64:
      if (Has(info, suite::kDatacenter)) return u" Datacenter x64 Edition";
      if (Has(info, suite::kEnterprise)) return u" Enterprise x64 Edition";
      return u" Standard x64 Edition";
    default:
      if (Has(info, suite::kComputeServer)) return u" Compute Cluster Edition";
      if (Has(info, suite::kDatacenter)) return u" Datacenter Edition";
      if (Has(info, suite::kEnterprise)) return u" Enterprise Edition";
      if (Has(info, suite::kBlade)) return u" Web Edition";
      return u" Standard Edition";
  }
}

std::u16string Server2003Name(const WindowsVersionInfo& info) {
  std::u16string name;
  if (info.server_r2) {
    name = u"Windows Server 2003 R2";
  } else if (Has(info, suite::kStorageServer)) {
    name = u"Windows Storage Server 2003";
  } else if (Has(info, suite::kHomeServer)) {
    name = u"Windows Home Server";
  } else if (info.product_type == kWorkstationProductType &&
             info.processor_architecture == kArchitectureX64) {
    name = u"Windows XP Professional x64 Edition";
  } else {
    name = u"Windows Server 2003";
  }
  return name + Server2003Edition(info);
}

std::u16string Nt6Name(const WindowsVersionInfo& info) {
  static constexpr std::u16string_view kWorkstations[] = {u"Windows Vista", u"Windows 7",
                                                          u"Windows 8", u"Windows 8.1"};
  static constexpr std::u16string_view kServers[] = {
      u"Windows Server 2008", u"Windows Server 2008 R2", u"Windows Server 2012",
      u"Windows Server 2012 R2"};
  if (info.minor >= std::size(kWorkstations)) return {};
  return std::u16string(info.product_type == kWorkstationProductType ? kWorkstations[info.minor]
                                                                     : kServers[info.minor]);
}

std::u16string_view ProductEdition(std::uint32_t type) {
  struct Edition {
    std::uint32_t type;
    std::u16string_view text;
  };
  static constexpr Edition kEditions[] = {
      {1, u" 旗舰版"},
      {2, u" 家庭普通版"},
      {3, u" 家庭高级版"},
      {4, u" 企业版"},
      {6, u" 商用版"},
      {7, u" Standard Edition"},
      {8, u" 数据中心版"},
      {9, u" Small Business Server"},
      {10, u" 企业版"},
      {11, u" 初级版"},
      {12, u" Datacenter Edition (core installation)"},
      {13, u" Standard Edition (core installation)"},
      {14, u" Enterprise Edition (core installation)"},
      {15, u" Enterprise Edition for Itanium-based Systems"},
      {17, u" Web Server Edition"},
      {18, u" Cluster Server Edition"},
      {25, u" Small Business Server Premium Edition"},
      {48, u" 专业版"},
  };
  for (const auto& edition : kEditions) {
    if (edition.type == type) return edition.text;
  }
  return {};
}

}  // namespace

bool ReadWindowsVersionInfo(WindowsVersionInfo& out) {
  EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return false;
  WindowsVersionInfo info;
  // What GetVersionExW answers.
  info.platform_id = 2;
  // szCSDVersion holds 128 characters with its terminator.
  constexpr std::size_t kServicePackChars = 127;
  info.service_pack =
      ReadText(*root, kCurrentVersionKey, u"CSDVersion",
               Platform::reg_access::kRead | Platform::reg_access::kWow64_64Key, 64 * 1024)
          .value_or(u"");
  if (info.service_pack.size() > kServicePackChars) info.service_pack.resize(kServicePackChars);
  info.product_type = ProductType(*root);
  info.suite_mask = static_cast<std::uint16_t>(ReadEmulatedMachineFact(u"SuiteMask").value_or(0));
  // The version numbers come from kernel32.dll in the system folder.
  const auto kernel32 = Kernel32Path(*root);
  FixedFileVersion version;
  if (!kernel32 || !GetFixedFileVersion(*kernel32, version)) return false;
  info.major = version.file_version_ms >> 16;
  info.minor = version.file_version_ms & 0xFFFF;
  info.build = version.file_version_ls >> 16;
  info.processor_architecture = NativeArchitecture(*root);
  info.server_r2 = ReadEmulatedMachineFact(u"ServerR2").value_or(0) != 0;
  // GetProductInfo exists from Windows Vista on; it is looked up, not assumed.
  const auto get_product_info =
      ResolveExportAs<GetProductInfoFunction>(u"kernel32.dll", "GetProductInfo");
  info.has_product_info = get_product_info != nullptr;
  if (get_product_info != nullptr &&
      !get_product_info(info.major, info.minor, 0, 0, &info.product_info_type)) {
    info.product_info_type = 0;
  }
  out = std::move(info);
  return true;
}

std::u16string FormatWindowsVersionName(const WindowsVersionInfo& info) {
  if (info.platform_id != 2 || info.major < 5) return u"未知版本的Windows";
  std::u16string text = u"Microsoft ";
  if (info.major == 5) {
    if (info.minor == 0) text += Windows2000Name(info);
    if (info.minor == 1) text += WindowsXpName(info);
    if (info.minor == 2) text += Server2003Name(info);
  } else if (info.major == 6) {
    text += Nt6Name(info);
    if (info.has_product_info) text += ProductEdition(info.product_info_type);
  }
  if (!info.service_pack.empty()) {
    text += u" ";
    text += info.service_pack;
    ReplaceAll(text, u"Service Pack ", u"SP");
  }
  text += Utf8ToUtf16(" (build " + std::to_string(static_cast<std::int32_t>(info.build)) + ")");
  if (info.major > 5) {
    if (info.processor_architecture == kArchitectureX64) text += u" 64位";
    if (info.processor_architecture == kArchitectureX86) text += u" 32位";
  }
  return text;
}

std::u16string GetWindowsVersionName() {
  WindowsVersionInfo info;
  if (!ReadWindowsVersionInfo(info)) return u"Error";
  return FormatWindowsVersionName(info);
}

std::u16string GetSystemVersionText() {
  std::u16string product_name;
  if (EnvironmentRoot* root = Platform::CurrentEnvironment()) {
    product_name =
        ReadText(*root, kCurrentVersionKey, u"ProductName", Platform::reg_access::kRead, 1024)
            .value_or(u"");
  }
  if (product_name.find(u"Windows 10") != std::u16string::npos) return product_name;
  return GetWindowsVersionName();
}

std::u16string GetIEVersion() {
  EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return {};
  constexpr std::uint32_t kBufferBytes = 512 * 2;
  if (auto version =
          ReadText(*root, kInternetExplorerKey, u"svcVersion", kReadWriteAccess, kBufferBytes)) {
    return *version;
  }
  return ReadText(*root, kInternetExplorerKey, u"Version", kReadWriteAccess, kBufferBytes)
      .value_or(u"");
}

std::u16string GetIEPath() {
  EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return {};
  constexpr std::size_t kPathChars = 260;
  const auto registered =
      ReadText(*root, kAppPathsKey, u"", kReadWriteAccess, kPathChars * 2).value_or(u"");
  if (FileExists(*root, registered)) return registered;
  const auto expanded =
      root->environment().Expand(u"%ProgramFiles%\\Internet Explorer\\iexplore.exe", kPathChars);
  if (expanded.fits && FileExists(*root, expanded.text)) return expanded.text;
  return registered;
}

}  // namespace Zerapet::System
