// Hexadecimal text of byte strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet {

// Two lower-case digits per byte.
std::string HexEncode(std::span<const std::uint8_t> bytes);
std::string HexEncode(std::string_view bytes);

// Decodes digit pairs in either case, stopping at the first pair that is not
// hexadecimal; a single trailing digit is dropped.
std::vector<std::uint8_t> HexDecode(std::string_view text);

}  // namespace Zerapet
