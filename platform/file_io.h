// Reading and writing whole files, with Windows-style results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/error_codes.h"

namespace Zerapet::Platform {

// File attributes as Windows numbers them; only read-only changes anything
// here (the file is created without write permission).
namespace file_attribute {
inline constexpr std::uint32_t kReadOnly = 0x01;
inline constexpr std::uint32_t kHidden = 0x02;
inline constexpr std::uint32_t kSystem = 0x04;
inline constexpr std::uint32_t kArchive = 0x20;
inline constexpr std::uint32_t kNormal = 0x80;
}  // namespace file_attribute

// Maps an errno value to the Windows error a file operation would give.
Win32Error Win32ErrorFromErrno(int error);

// Reads a file that exists into `bytes`. 0 on success; the error of the
// opening, the size query or the read as an HRESULT; STRSAFE_E_END_OF_FILE
// when fewer bytes arrive than the size said. `attributes` is accepted for
// the opening and has no effect on reading. A FIFO, socket or device is not
// waited for: it has no size, so nothing is read (or its opening fails).
HResult ReadWholeFile(const std::filesystem::path& path, std::uint32_t attributes,
                      std::string& bytes);

// Replaces the file's content with `bytes` atomically: the bytes go to a
// temporary file beside the target, are flushed to disk, and the temporary
// file is renamed over the target, so a crash leaves either the old or the
// new content, never a truncated file. A symbolic link is followed and its
// target replaced. An existing file keeps its permissions; a new one gets
// those the umask leaves. Temporary files of the same target that a killed
// replacement left behind are removed.
HResult WriteWholeFile(const std::filesystem::path& path, std::uint32_t attributes,
                       std::string_view bytes);

}  // namespace Zerapet::Platform
