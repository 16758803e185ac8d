// Deleting a file as Windows refuses it while the file is in use. A program
// that holds a file open with a lock on it (flock), as a running program's
// image or an open library is held on Windows, keeps it from being deleted;
// it can still be renamed, as Windows renames a running image.
#pragma once

#include <filesystem>

#include "common/error_codes.h"

namespace Zerapet::Platform {

// Whether another opening holds a lock on the file.
bool FileInUse(const std::filesystem::path& file);

// Deletes the file: ERROR_SHARING_VIOLATION while it is in use, the error of
// the deletion otherwise (ERROR_ACCESS_DENIED for a folder).
Win32Error DeleteFileUnlessInUse(const std::filesystem::path& file);

}  // namespace Zerapet::Platform
