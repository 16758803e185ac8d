// The environment root: one folder holding a whole emulated Windows machine
// (registry database, drive_c/, the machine's identity), like a Wine prefix.
// It is created on first use from a machine profile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment_variables.h"
#include "platform/registry/registry.h"

namespace Zerapet::Platform {

// What the root records about the machine beside the registry.
struct MachineSettings {
  std::string profile;  // name of the profile the root was made from
  bool machine_is_64bit = true;
  bool process_is_32bit = true;  // the program runs as a 32-bit process (WOW64 on x64)
  std::string user_name;         // Windows user name of the desktop user
  std::string user_sid;          // the SID HKEY_CURRENT_USER stands for
  std::string computer_name;
  std::uint32_t ansi_code_page = 936;
};

struct CreateOptions {
  std::string profile;  // empty: the default profile
  // Link C:\Windows\System32\drivers\etc\hosts to the host's /etc/hosts (a
  // root made for the real machine) instead of giving the root its own file.
  bool link_system_hosts = false;
};

class EnvironmentRoot {
 public:
  // The folder used when none is chosen: $VLM_ROOT, else
  // $XDG_DATA_HOME/zerapet/root, else ~/.local/share/zerapet/root.
  static std::filesystem::path DefaultDirectory();

  // Opens an existing root. Null with `error` filled when it is missing or
  // damaged.
  static std::unique_ptr<EnvironmentRoot> Open(const std::filesystem::path& directory,
                                               std::string* error);
  // Makes a new root from a profile. Fails when the folder already holds a
  // root, or the profile is unknown.
  static std::unique_ptr<EnvironmentRoot> Create(const std::filesystem::path& directory,
                                                 const CreateOptions& options, std::string* error);
  // As Create, with `fill` run on the new root once its profile is applied
  // and before the root is marked finished, so that a root whose filling
  // fails or is interrupted is never taken for a finished one. False from
  // `fill` (with its `error`) fails the creation.
  using Fill = std::function<bool(EnvironmentRoot& root, std::string* error)>;
  static std::unique_ptr<EnvironmentRoot> Create(const std::filesystem::path& directory,
                                                 const CreateOptions& options, std::string* error,
                                                 const Fill& fill);
  // Opens the root, creating it from `options` when the folder holds none.
  static std::unique_ptr<EnvironmentRoot> OpenOrCreate(const std::filesystem::path& directory,
                                                       const CreateOptions& options,
                                                       std::string* error);

  ~EnvironmentRoot();
  EnvironmentRoot(const EnvironmentRoot&) = delete;
  EnvironmentRoot& operator=(const EnvironmentRoot&) = delete;

  const std::filesystem::path& directory() const { return directory_; }
  const MachineSettings& settings() const { return settings_; }
  Registry& registry() { return *registry_; }

  // Maps a Windows path ("C:\Windows\System32", "c:/windows/system32",
  // "\\?\C:\x") to the host path inside the root: both separators, names
  // matched without regard to case (an existing entry's spelling wins; a
  // missing one keeps the spelling given), trailing dots and blanks of a
  // name dropped, ".." never leaving the drive. Relative paths and UNC
  // shares give nothing.
  std::optional<std::filesystem::path> MapPath(std::u16string_view windows_path) const;

  // The process environment the program sees, built from the registry as
  // Windows builds it at logon.
  const EnvironmentVariables& environment() const { return environment_; }

 private:
  EnvironmentRoot(std::filesystem::path directory, MachineSettings settings,
                  std::unique_ptr<Registry> registry);
  void LoadEnvironment();

  std::filesystem::path directory_;
  MachineSettings settings_;
  std::unique_ptr<Registry> registry_;
  EnvironmentVariables environment_;
};

}  // namespace Zerapet::Platform
