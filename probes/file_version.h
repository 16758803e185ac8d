// The fixed version (VS_FIXEDFILEINFO) of a Windows program file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace Zerapet::System {

struct FixedFileVersion {
  std::uint32_t file_version_ms = 0;  // major << 16 | minor
  std::uint32_t file_version_ls = 0;  // build << 16 | revision
  std::uint32_t product_version_ms = 0;
  std::uint32_t product_version_ls = 0;
};

// Reads the version resource of a PE32 or PE32+ file held in memory. False
// for anything malformed; never reads outside `image`.
bool ReadFixedFileVersion(std::span<const std::uint8_t> image, FixedFileVersion& out);

// The same for a file on the host (a path already mapped into the root).
bool GetFixedFileVersion(const std::filesystem::path& file, FixedFileVersion& out);

}  // namespace Zerapet::System
