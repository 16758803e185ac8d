#include "engine/replace_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/current_environment.h"
#include "platform/file_in_use.h"
#include "platform/file_io.h"
#include "probes/pending_file_renames.h"

namespace Zerapet::Assistant {
namespace {

std::optional<std::filesystem::path> HostPath(std::u16string_view windows_path) {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  return root->MapPath(windows_path);
}

HResult Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return hresult::kOk;
  return HResultFromWin32(static_cast<std::uint32_t>(Platform::Win32ErrorFromErrno(ec.value())));
}

}  // namespace

HResult ReplaceFile(std::u16string_view target, std::u16string_view source) {
  const auto source_file = HostPath(source);
  const auto target_file = HostPath(target);
  std::error_code ec;
  if (!source_file || !target_file || !std::filesystem::is_regular_file(*source_file, ec)) {
    return hresult::kFail;
  }
  if (std::filesystem::exists(std::filesystem::symlink_status(*target_file, ec)) &&
      Platform::DeleteFileUnlessInUse(*target_file) != Win32Error::kSuccess) {
    // In use: out of the way under its ".old" name, or at the next restart.
    const std::u16string old_name = std::u16string(target).append(u".old");
    const auto old_file = HostPath(old_name);
    if (old_file) Platform::DeleteFileUnlessInUse(*old_file);
    if (!old_file || Failed(Rename(*target_file, *old_file))) {
      return System::QueueRenameAtRestart(source, target) ? hresult::kFalse : hresult::kFail;
    }
    System::QueueRenameAtRestart(old_name, u"");
  }
  return Rename(*source_file, *target_file);
}

}  // namespace Zerapet::Assistant
