// Message digests as lower-case hexadecimal text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace Zerapet {

// Kinds as the configuration and callers number them.
enum class DigestKind : int { kMd4 = 0, kMd5 = 1, kSha1 = 2, kSha256 = 3 };

// Digest of a byte string; any kind outside 0..3 gives the empty text.
std::string DigestHex(int kind, std::span<const std::uint8_t> bytes);
std::string DigestHex(int kind, std::string_view bytes);

// Digest of a whole file, read in chunks; a file that cannot be read, or an
// unknown kind, gives the empty text.
std::string DigestFileHex(int kind, const std::filesystem::path& file);

}  // namespace Zerapet
