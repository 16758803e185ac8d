// vlmctl reg import / reg export: .reg files.
#include <filesystem>
#include <ostream>

#include "platform/file_io.h"
#include "platform/registry/reg_file.h"
#include "tools/vlmctl/reg_command_support.h"

namespace Zerapet::Vlmctl::reg {

int RunImport(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{}, {}});
  if (!switches || switches->positional.size() != 1) return InvalidSyntax(context, "import");
  std::string bytes;
  if (Failed(Platform::ReadWholeFile(switches->positional[0], Platform::file_attribute::kNormal,
                                     bytes))) {
    context.err() << "ERROR: Error opening the file. There may be a disk or file system error.\n";
    return kExitFailure;
  }
  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  Platform::RegFileError error;
  if (!Platform::ImportRegFile(environment->registry(), bytes,
                               environment->settings().ansi_code_page, switches->view, &error)) {
    context.err() << "ERROR: " << Platform::FormatRegFileError(error) << "\n";
    return kExitFailure;
  }
  context.out() << kSuccess;
  return kExitSuccess;
}

int RunExport(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{}, {"y"}});
  if (!switches || switches->positional.size() != 2) return InvalidSyntax(context, "export");
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "export");
  const std::filesystem::path target = switches->positional[1];

  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  std::string bytes;
  const Win32Error result = Platform::ExportRegFile(
      environment->registry(), path->root, path->subkey, Platform::RegFileFormat::kVersion5,
      environment->settings().ansi_code_page, switches->view, bytes);
  if (result != Win32Error::kSuccess) return ReportError(context, result);

  std::error_code ignored;
  if (!switches->Has("y") && std::filesystem::exists(target, ignored) &&
      !Confirm(context,
               "File " + switches->positional[1] + " already exists. Overwrite (Yes/No)?")) {
    context.out() << kCancelled;
    return kExitSuccess;
  }
  // Written whole or not at all: an interrupted export never leaves half a file.
  if (Failed(Platform::WriteWholeFile(target, Platform::file_attribute::kNormal, bytes))) {
    context.err() << "ERROR: Error opening the file. There may be a disk or file system error.\n";
    return kExitFailure;
  }
  context.out() << kSuccess;
  return kExitSuccess;
}

}  // namespace Zerapet::Vlmctl::reg
