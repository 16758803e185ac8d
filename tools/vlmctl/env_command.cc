// vlmctl env: make and describe environment roots.
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "platform/machine_profiles.h"
#include "probes/os_version.h"
#include "probes/pending_file_renames.h"
#include "probes/service_control.h"
#include "tools/vlmctl/env_init_import.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

using Platform::RegistryRoot;

// A key that cannot be opened and a value that cannot be read both give an empty string, which
// Info treats as "not present". The 64-bit view is requested so that a 32-bit process is not
// redirected to the WOW64 part of SOFTWARE.
std::string ReadMachineString(Platform::Registry& registry, std::u16string_view subkey,
                              std::u16string_view name) {
  Platform::RegistryKey key;
  if (registry.OpenKey(RegistryRoot::kLocalMachine, subkey,
                       Platform::reg_access::kRead | Platform::reg_access::kWow64_64Key,
                       key) != Win32Error::kSuccess) {
    return {};
  }
  Platform::RegistryValue value;
  if (key.GetValue(name, value) != Win32Error::kSuccess) return {};
  // Registry strings are stored as little-endian UTF-16 bytes, hence the two conversions.
  return Utf16ToUtf8(Utf16FromLeBytes(value.data));
}

// The width applies only to the next item written, so label and colon are joined first; "root:" is
// then filled with 15 spaces to 20 columns.
void PrintRow(std::ostream& out, std::string_view label, std::string_view value) {
  out << std::left << std::setw(20) << (std::string(label) + ":") << value << "\n";
}

int Init(Context& context, Arguments args) {
  Platform::CreateOptions options;
  bool import = false;
  // Collects the words after --import up to the next one that starts with "--", so "--import a.reg
  // b.reg --profile X" gives two files and a profile. A second --import adds to the same list.
  std::vector<std::string> exports;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A --profile without a name after it falls through to the unknown argument message.
    if (args[i] == "--profile" && i + 1 < args.size()) {
      options.profile = args[++i];
    } else if (args[i] == "--link-system-hosts") {
      options.link_system_hosts = true;
    } else if (args[i] == "--import") {
      import = true;
      while (i + 1 < args.size() && !args[i + 1].starts_with("--")) exports.push_back(args[++i]);
    } else {
      context.err() << "vlmctl env init: unknown argument " << args[i] << "\n";
      return 2;
    }
  }
  // The flag is kept apart from the list so that a bare --import is reported as an error and does
  // not quietly make a root without the exports.
  if (import) {
    if (exports.empty()) {
      context.err() << "vlmctl env init: --import needs at least one .reg file\n";
      return 2;
    }
    return InitFromExports(context, options, exports);
  }
  std::string error;
  auto root = Platform::EnvironmentRoot::Create(context.root_directory(), options, &error);
  if (!root) {
    context.err() << "vlmctl env init: " << error << "\n";
    return 1;
  }
  context.out() << "made environment root " << root->directory().string() << " from profile "
                << root->settings().profile << "\n";
  return 0;
}

// Values missing from the registry do not make this fail; their rows are just shorter. Only an
// environment that cannot be opened returns 1.
int Info(Context& context) {
  Platform::EnvironmentRoot* root = context.Environment();
  if (root == nullptr) return 1;
  const auto& settings = root->settings();
  Platform::Registry& registry = root->registry();
  std::ostream& out = context.out();

  const std::u16string nt = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  std::string product = ReadMachineString(registry, nt, u"ProductName");
  const std::string version = ReadMachineString(registry, nt, u"CurrentVersion");
  const std::string build = ReadMachineString(registry, nt, u"CurrentBuildNumber");
  const std::string service_pack = ReadMachineString(registry, nt, u"CSDVersion");
  // Builds, for example, "Windows 7 Professional (6.1.7601, Service Pack 1)"; without a service
  // pack the comma is dropped as well.
  product += " (" + version + "." + build + (service_pack.empty() ? "" : ", " + service_pack) + ")";
  // Internet Explorer 10 and later keep a 9.x number in Version for compatibility and put the real
  // one in svcVersion, so that is read first and Version serves older releases.
  std::string ie =
      ReadMachineString(registry, u"SOFTWARE\\Microsoft\\Internet Explorer", u"svcVersion");
  if (ie.empty()) {
    ie = ReadMachineString(registry, u"SOFTWARE\\Microsoft\\Internet Explorer", u"Version");
  }

  PrintRow(out, "root", root->directory().string());
  PrintRow(out, "profile", settings.profile);
  PrintRow(out, "windows", product);
  PrintRow(out, "architecture",
           std::string(settings.machine_is_64bit ? "64-bit machine" : "32-bit machine") +
               (settings.machine_is_64bit && settings.process_is_32bit
                    ? ", program runs as a 32-bit process (WOW64)"
                    : ""));
  PrintRow(out, "code page", std::to_string(settings.ansi_code_page));
  PrintRow(out, "user", settings.user_name + " (" + settings.user_sid + ")");
  PrintRow(out, "computer", settings.computer_name);
  PrintRow(out, "internet explorer", ie.empty() ? "not installed" : ie);
  // What the page's "get_version" shows for this machine.
  PrintRow(out, "sysversion", Utf16ToUtf8(System::GetSystemVersionText()));
  PrintRow(out, "ieversion", Utf16ToUtf8(System::GetIEVersion()));

  // Expanded with the root's own variables and not those of the calling process, so the path is
  // the one the emulated machine uses.
  const std::u16string hosts_path =
      root->environment().Expand(u"%SystemRoot%\\System32\\drivers\\etc\\hosts");
  std::string hosts = Utf16ToUtf8(hosts_path);
  // When the path has no mapping, the row shows the Windows path alone.
  if (const auto host = root->MapPath(hosts_path)) {
    // The error code overloads keep a missing file from throwing: is_symlink then returns false
    // and the mapped path is printed. For a link, its direct target is shown instead.
    std::error_code ec;
    hosts += " -> " + (std::filesystem::is_symlink(*host, ec)
                           ? std::filesystem::read_symlink(*host, ec).string()
                           : host->string());
  }
  PrintRow(out, "hosts file", hosts);
  out << "environment:\n";
  for (const auto& [name, value] : root->environment().All()) {
    out << "  " << Utf16ToUtf8(name) << "=" << Utf16ToUtf8(value) << "\n";
  }
  return 0;
}

// Lists the built-in profiles without opening an environment, so it can be used before init to
// choose a name.
int Profiles(Context& context) {
  for (const auto& profile : Platform::ListMachineProfiles()) {
    context.out() << std::left << std::setw(32) << profile.name << profile.description
                  << (profile.name == Platform::kDefaultMachineProfile ? " (default)" : "") << "\n";
  }
  return 0;
}

// What a restart of the emulated machine does: the file operations queued
// for it are done, and the services are as the start types make them.
int Reboot(Context& context) {
  if (context.Environment() == nullptr) return 1;
  // The queue has to be counted before it is applied, because applying works through it. Fewer
  // operations done than queued shows in the printed line but does not change the exit status.
  const std::size_t queued = System::ReadPendingRenames().size();
  const std::size_t done = System::ApplyPendingRenames();
  context.out() << "pending file operations: " << done << " of " << queued << " done\n";
  context.out() << "services: " << System::ResetServicesAtRestart() << " set to their start type\n";
  return 0;
}

}  // namespace

int RunEnvCommand(Context& context, Arguments args) {
  // Only init takes further arguments, and it gets them without its own name. The other actions
  // must stand alone, so "info extra" ends in the usage text with status 2.
  if (!args.empty() && args[0] == "init") return Init(context, args.subspan(1));
  if (args.size() == 1 && args[0] == "info") return Info(context);
  if (args.size() == 1 && args[0] == "profiles") return Profiles(context);
  if (args.size() == 1 && args[0] == "reboot") return Reboot(context);
  context.err() << "usage: vlmctl env init [--profile NAME] [--link-system-hosts] [--import "
                   "FILE...] | info | profiles | reboot\n";
  return 2;
}

}  // namespace Zerapet::Vlmctl
