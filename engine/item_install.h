// Installers and uninstallers of items: the check/fix classes of the types
// "install" and "uninstall", the verification of a downloaded setup program
// and the download folder.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

// How long a setup program or uninstaller may run before it is killed, with
// what it started: a setup program that never ends must not hold the
// background worker, and so every later command, for ever.
inline constexpr std::chrono::milliseconds kInstallerTimeLimit = std::chrono::minutes(30);

// The program's own folder on the emulated machine.
inline constexpr std::u16string_view kProgramFolder = u"%ProgramFiles%\\Zerapet\\VlmAssistant";

// The Windows path a download of `address` is stored at: the folder
// "Download" in the program's folder, created when missing, and the last part
// of the address (DownloadFileName). Nothing when the name is refused or the
// folder cannot be made.
std::optional<std::u16string> DownloadFolderPath(std::string_view address);

// 2 when the file at the Windows path exists, is no folder and matches the
// entry's "md5" and "sha1" (each compared when not empty, in any case);
// -2 otherwise. An entry with neither digest passes only for an https
// address.
CheckResult VerifyInstaller(const ConfigEntry& entry, std::string_view address,
                            std::u16string_view windows_path);

// Type "install": an installer entry. Check answers 2. Fix verifies the
// setup program in the download folder, downloads it when it does not pass
// (with the callback of the entry's "<downloadnotify>"), and runs it by its
// "command" ("%1" standing for the file) or with its "parameter", waiting for
// its end. -2 when the file name, a digest text or the address is refused,
// the download or its verification fails, or the program cannot be started
// or runs past the time limit; 2 otherwise, whatever its exit code.
class ItemInstall : public ICheckFix {
 public:
  explicit ItemInstall(std::chrono::milliseconds time_limit = kInstallerTimeLimit)
      : time_limit_(time_limit) {}
  CheckResult Check(ConfigEntry& entry) override;
  CheckResult Fix(ConfigEntry& entry) override;

 private:
  std::chrono::milliseconds time_limit_;
};

// Type "uninstall": an uninstaller entry, "type" "cmd" (a command line,
// environment variables expanded) or "regid" (the "UninstallString" of that
// key under SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall, machine
// first, then user; "bit" "64" for the 64-bit view). Check answers 2. Fix
// runs the command and waits: 2 when it ran, whatever its exit code; -2 when
// there is none, it cannot be started or it runs past the time limit.
class ItemUninstall : public ICheckFix {
 public:
  explicit ItemUninstall(std::chrono::milliseconds time_limit = kInstallerTimeLimit)
      : time_limit_(time_limit) {}
  CheckResult Check(ConfigEntry& entry) override;
  CheckResult Fix(ConfigEntry& entry) override;

 private:
  std::chrono::milliseconds time_limit_;
};

}  // namespace Zerapet::Assistant
