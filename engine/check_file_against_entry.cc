#include "engine/check_file_against_entry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/digest.h"
#include "engine/attribute_map.h"
#include "engine/version_requirement.h"
#include "platform/current_environment.h"
#include "probes/file_version.h"

namespace Zerapet::Assistant {
namespace {

constexpr int kMd5 = static_cast<int>(DigestKind::kMd5);
constexpr int kSha1 = static_cast<int>(DigestKind::kSha1);

std::optional<std::filesystem::path> ExistingFile(std::u16string_view windows_path) {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> host = root->MapPath(windows_path);
  if (!host) return std::nullopt;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(*host, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    return std::nullopt;
  }
  return host;
}

// A file that cannot be read has the empty digest, which matches nothing
// that was asked for.
bool DigestMatches(int kind, const std::filesystem::path& file, const std::string& wanted) {
  return DigestFileHex(kind, file) == LowerAscii(wanted);
}

}  // namespace

CheckResult CheckFileAgainstEntry(std::u16string_view windows_path, const ConfigEntry& entry) {
  const std::optional<std::filesystem::path> file = ExistingFile(windows_path);
  if (!file) return check_result::Failed;

  const std::string& version = entry.GetAttribute("version");
  if (!version.empty()) {
    System::FixedFileVersion fixed;
    if (!System::GetFixedFileVersion(*file, fixed)) return check_result::Outdated;
    const FileVersionNumber actual{fixed.file_version_ms, fixed.file_version_ls};
    if (!CompareVersionRequirement(actual, version)) return check_result::Outdated;
  }
  const std::string& md5 = entry.GetAttribute("md5");
  if (!md5.empty() && !DigestMatches(kMd5, *file, md5)) return check_result::Outdated;
  const std::string& sha1 = entry.GetAttribute("sha1");
  if (!sha1.empty() && !DigestMatches(kSha1, *file, sha1)) return check_result::Outdated;
  return check_result::Passed;
}

}  // namespace Zerapet::Assistant
