// What every vlmctl subcommand is handed: the chosen environment root and
// the output streams.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>

#include "platform/environment_root.h"

namespace Zerapet::Vlmctl {

class Context {
 public:
  Context(std::filesystem::path root_directory, std::ostream& out, std::ostream& err);

  const std::filesystem::path& root_directory() const { return root_directory_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  // The environment root, opened (or created with the default profile) on
  // first use and installed as the process's current root, so that code
  // shared with the assistant sees it. Null after printing the reason to
  // err() when that fails.
  Platform::EnvironmentRoot* Environment();

 private:
  std::filesystem::path root_directory_;
  std::ostream& out_;
  std::ostream& err_;
  Platform::EnvironmentRoot* environment_ = nullptr;
};

using Arguments = std::span<const std::string>;

// Loads the configuration document in `file` as the process's document.
// False after printing the reason to err().
bool LoadConfigurationFile(Context& context, const std::string& file);

// Each subcommand answers the process exit status.
int RunEnvCommand(Context& context, Arguments args);
int RunRegCommand(Context& context, Arguments args);
int RunXmlCommand(Context& context, Arguments args);
int RunCommandCommand(Context& context, Arguments args);
int RunPeVersionCommand(Context& context, Arguments args);
int RunKeyQzCommand(Context& context, Arguments args);
int RunKeyLgCommand(Context& context, Arguments args);
int RunUsbCommand(Context& context, Arguments args);
int RunZonesCommand(Context& context, Arguments args);
int RunHttpCommand(Context& context, Arguments args);
int RunCertsCommand(Context& context, Arguments args);
int RunProbeCommand(Context& context, Arguments args);
int RunCheckCommand(Context& context, Arguments args);
int RunSecurityCenterCommand(Context& context, Arguments args);
int RunSessionCommand(Context& context, Arguments args);
int RunServiceCommand(Context& context, Arguments args);
int RunIeCacheCommand(Context& context, Arguments args);

}  // namespace Zerapet::Vlmctl
