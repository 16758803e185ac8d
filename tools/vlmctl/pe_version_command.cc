// vlmctl pe-version FILE: the fixed version of a Windows program file. FILE
// is a Windows path inside the environment root (such as
// "C:\Windows\System32\kernel32.dll") or a path on this host.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "common/utf.h"
#include "probes/file_version.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

bool IsWindowsDrivePath(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string FourPartVersion(std::uint32_t ms, std::uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
         std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
}

}  // namespace

int RunPeVersionCommand(Context& context, Arguments args) {
  if (args.size() != 1) {
    context.err() << "usage: vlmctl pe-version FILE\n"
                     "FILE is a Windows path in the environment root (C:\\...) or a host path.\n";
    return kUsageError;
  }
  std::filesystem::path file = args[0];
  if (IsWindowsDrivePath(args[0])) {
    Platform::EnvironmentRoot* root = context.Environment();
    if (root == nullptr) return kFailure;
    const auto mapped = root->MapPath(Utf8ToUtf16(args[0]));
    if (!mapped) {
      context.err() << "vlmctl pe-version: cannot map " << args[0] << "\n";
      return kFailure;
    }
    file = *mapped;
  }
  System::FixedFileVersion version;
  if (!System::GetFixedFileVersion(file, version)) {
    context.err() << "vlmctl pe-version: " << args[0]
                  << " cannot be read or has no version resource\n";
    return kFailure;
  }
  context.out() << "file version:    "
                << FourPartVersion(version.file_version_ms, version.file_version_ls) << "\n"
                << "product version: "
                << FourPartVersion(version.product_version_ms, version.product_version_ls) << "\n";
  return 0;
}

}  // namespace Zerapet::Vlmctl
