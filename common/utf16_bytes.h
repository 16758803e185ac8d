// UTF-16 text as the little-endian bytes Windows stores (REG_SZ data, UTF-16
// files).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet {

// The text's bytes, followed by a two-byte terminator when asked.
std::vector<std::uint8_t> Utf16LeBytes(std::u16string_view text, bool terminator = true);

// The text up to the first NUL unit (or the end); an odd last byte is ignored.
std::u16string Utf16FromLeBytes(std::span<const std::uint8_t> bytes);

// Every unit of the bytes, NUL units included; an odd last byte is ignored.
std::u16string Utf16FromLeBytesWhole(std::span<const std::uint8_t> bytes);
std::u16string Utf16FromLeBytesWhole(std::string_view bytes);

}  // namespace Zerapet
