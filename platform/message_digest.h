// Message digests of byte strings as raw bytes, for the key libraries. On
// Linux through OpenSSL's digest interface (message_digest.cc), on Windows
// through BCrypt (windows/message_digest.cc).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Zerapet::Platform {

// The 16-byte MD5 digest of `bytes`; empty when the host cannot compute it.
std::vector<std::uint8_t> Md5Digest(std::span<const std::uint8_t> bytes);
// The 20-byte SHA-1 digest of `bytes`; empty when the host cannot compute it.
std::vector<std::uint8_t> Sha1Digest(std::span<const std::uint8_t> bytes);

}  // namespace Zerapet::Platform
