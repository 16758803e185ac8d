// Key ID texts and the device mutex name.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Zerapet::LgVlmDetect {

inline constexpr std::size_t kKeyIdLength = 16;
using KeyId = std::array<std::uint8_t, kKeyIdLength>;

// Bytes as two upper-case hexadecimal digits each joined by "-"
// ("0A-1B-...-FF"): 47 characters for a key ID, 59 for a SHA-1 digest.
std::string HyphenatedHex(std::span<const std::uint8_t> bytes);

// A key ID text back to its bytes: 47 characters, three per byte; each group
// gives one byte from its first two characters (either case, a character
// that is not a hex digit counting as 0); the third is not looked at.
// kKeyOk, or kKeyMalformedId when the length is wrong.
int ParseKeyIdText(std::string_view text, KeyId& id);

// Key ID texts compare without regard to letter case.
bool SameKeyId(std::string_view a, std::string_view b);

// The name every process uses for the mutex of one device: the SHA-1 digest
// of the lower-cased device path with its terminating zero byte, as
// HyphenatedHex (59 characters). Only ASCII letters are lowered, so the
// bytes of a double-byte code page stay as they are.
std::string DeviceMutexName(std::string_view device_path);

}  // namespace Zerapet::LgVlmDetect
