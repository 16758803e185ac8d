// vlmctl pe-version [--set VERSION] FILE: the fixed version of a Windows
// program file, or with --set a new library file carrying that version (as
// a setup program leaves a control or a driver; missing folders are made).
// FILE is a Windows path inside the environment root (such as
// "C:\Windows\System32\kernel32.dll") or a path on this host.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "common/utf.h"
#include "platform/file_io.h"
#include "platform/pe_image_writer.h"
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

// The host file FILE names, through the root for a Windows path.
std::optional<std::filesystem::path> HostFile(Context& context, const std::string& name) {
  if (!IsWindowsDrivePath(name)) return std::filesystem::path(name);
  Platform::EnvironmentRoot* root = context.Environment();
  if (root == nullptr) return std::nullopt;
  auto mapped = root->MapPath(Utf8ToUtf16(name));
  if (!mapped) context.err() << "vlmctl pe-version: cannot map " << name << "\n";
  return mapped;
}

// A 32-bit library whose file and product versions are `text`.
int WriteVersionedImage(Context& context, const std::string& text, const std::string& name) {
  Platform::PeVersionResource version;
  if (!Platform::ParseFourPartVersion(text, version.file_version_ms, version.file_version_ls)) {
    context.err() << "vlmctl pe-version: " << text << " is not a version such as 1.2.0.8\n";
    return kUsageError;
  }
  version.product_version_ms = version.file_version_ms;
  version.product_version_ls = version.file_version_ls;
  const auto file = HostFile(context, name);
  if (!file) return kFailure;
  Platform::PeImageOptions options;
  options.versions.push_back(version);
  std::error_code error;
  if (file->has_parent_path()) std::filesystem::create_directories(file->parent_path(), error);
  if (error || Failed(Platform::WriteWholeFile(*file, Platform::file_attribute::kNormal,
                                               Platform::BuildPeImage(options)))) {
    context.err() << "vlmctl pe-version: cannot write " << name << "\n";
    return kFailure;
  }
  return 0;
}

}  // namespace

int RunPeVersionCommand(Context& context, Arguments args) {
  if (args.size() == 3 && args[0] == "--set") return WriteVersionedImage(context, args[1], args[2]);
  if (args.size() != 1) {
    context.err() << "usage: vlmctl pe-version [--set VERSION] FILE\n"
                     "FILE is a Windows path in the environment root (C:\\...) or a host path.\n";
    return kUsageError;
  }
  const auto file = HostFile(context, args[0]);
  if (!file) return kFailure;
  System::FixedFileVersion version;
  if (!System::GetFixedFileVersion(*file, version)) {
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
