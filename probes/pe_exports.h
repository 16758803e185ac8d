// The names a Windows module (a PE32 or PE32+ DLL) exports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Zerapet::System {

// The export names of an image held in memory, in the order the export
// directory lists them. False when the image is malformed or has no export
// directory; never reads outside `image`.
bool ReadPeExportNames(std::span<const std::uint8_t> image, std::vector<std::string>& names);

// The same for a file on the host (a path already mapped into the root).
bool GetPeExportNames(const std::filesystem::path& file, std::vector<std::string>& names);

}  // namespace Zerapet::System
