// Reading the numbers and byte strings that configuration entries carry in
// their attributes. Both readers accept any text and never fail.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Zerapet::Assistant {

// A decimal number as a C library reads one: leading white space, an
// optional sign, then digits up to the first other character; 0 when there
// is no digit. The value wraps modulo 2^32, so "-1" and "4294967295" are
// both all bits.
std::uint32_t ParseDecimal32(std::string_view text);

// Pairs of hexadecimal digits (either case) from the start; decoding stops
// at the first pair holding any other character, and a single digit left
// at the end is dropped.
std::vector<std::uint8_t> DecodeHexPairs(std::string_view text);

}  // namespace Zerapet::Assistant
