#include "engine/item_install.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/digest.h"
#include "common/utf.h"
#include "engine/check_fix_registry.h"
#include "engine/download_notify.h"
#include "engine/expand_path.h"
#include "engine/installer_rules.h"
#include "engine/registry_value_reads.h"
#include "net/assistant_http.h"
#include "platform/current_environment.h"
#include "platform/process_launch.h"
#include "platform/trace.h"
#include "probes/launch.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::size_t kMd5Digits = 32;
constexpr std::size_t kSha1Digits = 40;
constexpr std::u16string_view kUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::size_t kMaxUninstallStringChars = 512 + 1;  // terminator included

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsHttpsAddress(std::string_view address) { return Lower(address.substr(0, 8)) == "https://"; }

bool DigestMatches(int kind, std::string_view wanted, const std::filesystem::path& file) {
  return wanted.empty() || DigestFileHex(kind, file) == Lower(wanted);
}

// The result of a launch as the trace tells it.
void TraceLaunch(std::u16string_view what, std::int32_t code) {
  if (code == Platform::kLaunchTimedOut) {
    Platform::TraceFormat("ItemInstall: %s ran past its time limit and was ended\n",
                          Utf16ToUtf8(what).c_str());
  } else if (code == -1) {
    Platform::TraceFormat("ItemInstall: %s could not be started\n", Utf16ToUtf8(what).c_str());
  } else {
    Platform::TraceFormat("ItemInstall: %s ended with %d\n", Utf16ToUtf8(what).c_str(), code);
  }
}

// Downloads `address` to the host file `file` through the process's agent.
bool Download(const std::string& address, const std::filesystem::path& file,
              const DownloadNotify& notify) {
  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  if (agent == nullptr) return false;
  const std::u16string source = Utf8ToUtf16(address);
  const std::u16string destination = file.u16string();
  const Network::DownloadSink sink{&source, &destination, notify.callback,
                                   static_cast<std::uint32_t>(notify.context)};
  const HResult result = agent->Download(source, &sink, destination);
  if (Failed(result)) {
    Platform::TraceFormat("ItemInstall: download of %s failed: %08X\n", address.c_str(),
                          static_cast<unsigned>(result));
    return false;
  }
  return true;
}

// A verified setup program may be run, as any program file on Windows: a
// download arrives with the umask's mode, without execute permission.
void MarkRunnable(std::u16string_view windows_path) {
  const auto file = Platform::CurrentEnvironment()->MapPath(windows_path);
  if (!file) return;
  std::error_code error;
  std::filesystem::permissions(*file, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add, error);
}

// The uninstaller's command of a "regid" entry: machine key first, then the
// user's; nothing without a readable "UninstallString".
std::optional<std::u16string> UninstallStringOf(const ConfigEntry& entry, bool wide) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  std::u16string path(kUninstallKey);
  path += Utf8ToUtf16(entry.text);
  const std::uint32_t access =
      Platform::reg_access::kRead | (wide ? Platform::reg_access::kWow64_64Key : 0U);
  Platform::RegistryKey key;
  if (root->registry().OpenKey(Platform::RegistryRoot::kLocalMachine, path, access, key) !=
          Win32Error::kSuccess &&
      root->registry().OpenKey(Platform::RegistryRoot::kCurrentUser, path, access, key) !=
          Win32Error::kSuccess) {
    return std::nullopt;
  }
  std::u16string command;
  if (ReadStringValue(key, u"UninstallString", kMaxUninstallStringChars, command) !=
      ValueRead::kPresent) {
    return std::nullopt;
  }
  return command;
}

}  // namespace

std::optional<std::u16string> DownloadFolderPath(std::string_view address) {
  const std::optional<std::u16string> name = DownloadFileName(address);
  if (!name) return std::nullopt;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  std::u16string folder = root->environment().Expand(kProgramFolder);
  folder += u"\\Download";
  const auto host_folder = root->MapPath(folder);
  if (!host_folder) return std::nullopt;
  std::error_code error;
  std::filesystem::create_directories(*host_folder, error);
  if (!std::filesystem::is_directory(*host_folder, error)) return std::nullopt;
  return folder + u"\\" + *name;
}

CheckResult VerifyInstaller(const ConfigEntry& entry, std::string_view address,
                            std::u16string_view windows_path) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return check_result::Failed;
  const auto file = root->MapPath(windows_path);
  std::error_code error;
  if (!file || !std::filesystem::exists(*file, error) ||
      std::filesystem::is_directory(*file, error)) {
    return check_result::Failed;
  }
  const std::string& md5 = entry.GetAttribute("md5");
  const std::string& sha1 = entry.GetAttribute("sha1");
  if (md5.empty() && sha1.empty()) {
    return IsHttpsAddress(address) ? check_result::Passed : check_result::Failed;
  }
  const bool matches = DigestMatches(static_cast<int>(DigestKind::kMd5), md5, *file) &&
                       DigestMatches(static_cast<int>(DigestKind::kSha1), sha1, *file);
  return matches ? check_result::Passed : check_result::Failed;
}

CheckResult ItemInstall::Check(ConfigEntry& /*entry*/) { return check_result::Passed; }

CheckResult ItemInstall::Fix(ConfigEntry& entry) {
  const std::string address = ResolveConfigUrl(entry.text);
  const std::string& md5 = entry.GetAttribute("md5");
  const std::string& sha1 = entry.GetAttribute("sha1");
  if (!IsDigestText(md5, kMd5Digits) || !IsDigestText(sha1, kSha1Digits)) {
    Platform::TraceFormat("ItemInstall: %s: a digest is no hexadecimal digest\n", address.c_str());
    return check_result::Failed;
  }
  // Without a digest only a server whose certificate was verified vouches for
  // the file: a plain http one is refused before anything is downloaded.
  if (md5.empty() && sha1.empty() && !IsHttpsAddress(address)) {
    Platform::TraceFormat("ItemInstall: %s: no digest and no https address\n", address.c_str());
    return check_result::Failed;
  }
  const std::optional<std::u16string> local = DownloadFolderPath(address);
  if (!local) {
    Platform::TraceFormat("ItemInstall: %s: no file name for the download folder\n",
                          address.c_str());
    return check_result::Failed;
  }

  if (VerifyInstaller(entry, address, *local) != check_result::Passed) {
    const auto file = Platform::CurrentEnvironment()->MapPath(*local);
    if (!file || !Download(address, *file, ReadDownloadNotify(entry))) return check_result::Failed;
    if (VerifyInstaller(entry, address, *local) != check_result::Passed) {
      Platform::TraceFormat("ItemInstall: %s: the download does not match its digest\n",
                            address.c_str());
      return check_result::Failed;
    }
  }

  MarkRunnable(*local);
  const std::u16string quoted = u"\"" + *local + u"\"";
  const std::string& command = entry.GetAttribute("command");
  std::int32_t code = 0;
  if (!command.empty()) {
    const std::u16string line = InstallerCommandLine(Utf8ToUtf16(command), quoted);
    code = System::LaunchCommandLine(line, true, false, time_limit_);
    TraceLaunch(line, code);
  } else {
    const std::u16string parameters = Utf8ToUtf16(entry.GetAttribute("parameter"));
    code = System::ShellRun(*local, parameters, false, true, time_limit_);
    TraceLaunch(*local, code);
  }
  // The setup program's own exit code says nothing sure (each maker has his
  // own); what it did is seen by the next check of the item. A program that
  // could not be started, or was ended at its time limit, did not install.
  return code == -1 || code == Platform::kLaunchTimedOut ? check_result::Failed
                                                         : check_result::Passed;
}

CheckResult ItemUninstall::Check(ConfigEntry& /*entry*/) { return check_result::Passed; }

CheckResult ItemUninstall::Fix(ConfigEntry& entry) {
  // Redirection is switched back on when the scope ends, before answering.
  const EntryViewScope view(entry);
  std::optional<std::u16string> command;
  const std::string& type = entry.GetAttribute("type");
  if (type == "cmd") {
    command = ExpandPath(Utf8ToUtf16(entry.text));
  } else if (type == "regid") {
    command = UninstallStringOf(entry, view.wide());
  }
  if (!command || command->empty()) return check_result::Failed;
  const std::int32_t code = System::LaunchCommandLine(*command, true, false, time_limit_);
  TraceLaunch(*command, code);
  return code == -1 || code == Platform::kLaunchTimedOut ? check_result::Failed
                                                         : check_result::Passed;
}

}  // namespace Zerapet::Assistant
