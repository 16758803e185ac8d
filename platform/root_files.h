// Folders and files that the making of an environment root writes. They are
// made below the root without following any link on the way or at the end,
// so that links planted in the root's folder cannot send a write elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Zerapet::Platform {

// Makes the folder `path`, which lies below `root`, and its missing parents.
// False, with `error` naming the entry, when an entry on the way is a link
// or not a folder.
bool MakeFolderInRoot(const std::filesystem::path& root, const std::filesystem::path& path,
                      std::string* error);

// Writes `bytes` to the file `path` below `root`, making missing folders. A
// new file is created exclusively with the permissions the umask leaves
// (executable ones too when asked); an existing regular file has its
// content replaced. A link or any other kind of entry in its place is
// refused.
bool WriteFileInRoot(const std::filesystem::path& root, const std::filesystem::path& path,
                     std::string_view bytes, bool executable, std::string* error);

}  // namespace Zerapet::Platform
