#include "platform/registry/wow64_redirection.h"

#include <array>
#include <span>
#include <string_view>

#include "platform/registry/registry_names.h"

namespace Zerapet::Platform::registry_impl {
namespace {

constexpr std::u16string_view kRedirectNode = u"Wow6432Node";

// Keys below HKLM\SOFTWARE that Windows 7 shares between the two views
// (with all their subkeys). SOFTWARE\Classes has rules of its own.
constexpr std::array<std::u16string_view, 45> kSharedUnderSoftware = {
    u"Clients",
    u"Microsoft\\Cryptography\\Calais\\Current",
    u"Microsoft\\Cryptography\\Calais\\Readers",
    u"Microsoft\\Cryptography\\Services",
    u"Microsoft\\CTF\\SystemShared",
    u"Microsoft\\CTF\\TIP",
    u"Microsoft\\DFS",
    u"Microsoft\\Driver Signing",
    u"Microsoft\\EnterpriseCertificates",
    u"Microsoft\\EventSystem",
    u"Microsoft\\MSMQ",
    u"Microsoft\\Non-Driver Signing",
    u"Microsoft\\Notepad\\DefaultFonts",
    u"Microsoft\\OLE",
    u"Microsoft\\RAS",
    u"Microsoft\\RPC",
    u"Microsoft\\Shared Tools\\MSInfo",
    u"Microsoft\\SystemCertificates",
    u"Microsoft\\TermServLicensing",
    u"Microsoft\\Transaction Server",
    u"Microsoft\\Windows\\CurrentVersion\\App Paths",
    u"Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
    u"Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
    u"Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
    u"Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
    u"Microsoft\\Windows\\CurrentVersion\\Group Policy",
    u"Microsoft\\Windows\\CurrentVersion\\Policies",
    u"Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
    u"Microsoft\\Windows\\CurrentVersion\\Setup",
    u"Microsoft\\Windows\\CurrentVersion\\Telephony",
    u"Microsoft\\Windows NT\\CurrentVersion\\Console",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontLink",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
    u"Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
    u"Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
    u"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    u"Microsoft\\Windows NT\\CurrentVersion\\Language Pack",
    u"Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    u"Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    u"Microsoft\\Windows NT\\CurrentVersion\\Ports",
    u"Microsoft\\Windows NT\\CurrentVersion\\Print",
    u"Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
    u"Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
};
constexpr std::array<std::u16string_view, 2> kSharedUnderSoftwareTopLevel = {
    u"Policies",
    u"RegisteredApplications",
};

// The subkeys of a Classes key that the 32-bit view takes from
// Classes\Wow6432Node; everything else under Classes is shared.
constexpr std::array<std::u16string_view, 5> kRedirectedUnderClasses = {
    u"CLSID", u"DirectShow", u"Interface", u"Media Type", u"MediaFoundation",
};

// Whether `path` starts with the backslash-separated components of `prefix`.
bool StartsWithKeyPath(std::span<const std::u16string> path, std::u16string_view prefix) {
  std::size_t index = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = prefix.find(u'\\', start);
    const std::u16string_view part = prefix.substr(
        start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (index >= path.size() || !NamesEqual(path[index], part)) return false;
    ++index;
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

bool IsSharedUnderSoftware(std::span<const std::u16string> below_software) {
  for (const auto prefix : kSharedUnderSoftware) {
    if (StartsWithKeyPath(below_software, prefix)) return true;
  }
  for (const auto prefix : kSharedUnderSoftwareTopLevel) {
    if (StartsWithKeyPath(below_software, prefix)) return true;
  }
  return false;
}

// `classes_end` is the index just past the Classes key in `path`.
void RedirectBelowClasses(std::vector<std::u16string>& path, std::size_t classes_end) {
  if (path.size() <= classes_end) return;
  for (const auto redirected : kRedirectedUnderClasses) {
    if (NamesEqual(path[classes_end], redirected)) {
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(classes_end),
                  std::u16string(kRedirectNode));
      return;
    }
  }
}

void RedirectMachinePath(std::vector<std::u16string>& path) {
  if (path.size() < 2 || !NamesEqual(path[0], u"SOFTWARE")) return;
  if (NamesEqual(path[1], kRedirectNode)) return;
  if (NamesEqual(path[1], u"Classes")) {
    RedirectBelowClasses(path, 2);
    return;
  }
  if (IsSharedUnderSoftware(std::span<const std::u16string>(path).subspan(1))) return;
  path.insert(path.begin() + 1, std::u16string(kRedirectNode));
}

// HKU\<SID>\Software\Classes and HKU\<SID>_Classes.
void RedirectUserPath(std::vector<std::u16string>& path) {
  if (path.empty()) return;
  constexpr std::u16string_view kClassesSuffix = u"_Classes";
  const std::u16string& hive = path[0];
  if (hive.size() > kClassesSuffix.size() &&
      NamesEqual(std::u16string_view(hive).substr(hive.size() - kClassesSuffix.size()),
                 kClassesSuffix)) {
    RedirectBelowClasses(path, 1);
    return;
  }
  if (path.size() >= 3 && NamesEqual(path[1], u"Software") && NamesEqual(path[2], u"Classes")) {
    RedirectBelowClasses(path, 3);
  }
}

}  // namespace

void RedirectTo32BitView(Hive hive, std::vector<std::u16string>& path) {
  if (hive == Hive::kLocalMachine) {
    RedirectMachinePath(path);
  } else {
    RedirectUserPath(path);
  }
}

}  // namespace Zerapet::Platform::registry_impl
