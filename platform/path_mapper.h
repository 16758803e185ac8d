// Maps Windows paths to host paths inside an environment root.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace Zerapet::Platform {

// Drive X: is the folder "drive_x" of the root. Both separators are taken;
// each name is matched against the folder's entries without regard to case
// (an existing entry's spelling wins, a missing one keeps the spelling
// given); trailing dots and blanks of a name are dropped and "." skipped, as
// Windows does; ".." stops at the drive's top. "\\?\" and "\??\" prefixes are
// accepted. Relative paths, UNC shares, and names holding a colon or a NUL
// give nothing.
std::optional<std::filesystem::path> MapWindowsPath(const std::filesystem::path& root,
                                                    std::u16string_view windows_path);

// The host folder of a drive letter ('c' for C:).
std::filesystem::path DriveFolder(const std::filesystem::path& root, char drive_letter);

}  // namespace Zerapet::Platform
