// Reading the numbers that configuration entries carry in their attributes
// (their byte strings are common/hex.h's HexDecode). The reader accepts any
// text and never fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace Zerapet::Assistant {

// A decimal number as a C library reads one: leading white space, an
// optional sign, then digits up to the first other character; 0 when there
// is no digit. The value wraps modulo 2^32, so "-1" and "4294967295" are
// both all bits.
std::uint32_t ParseDecimal32(std::string_view text);

}  // namespace Zerapet::Assistant
