// USB identifiers written as text by the page: lists of hexadecimal
// identifiers and single identifiers in C notation.
#pragma once

#include <string_view>
#include <vector>

#include "ukey/usb_scan.h"

namespace Zerapet::UKey {

// "96e|0x0a12,,12": tokens cut at every '|' and ',' (empty ones skipped),
// each read as a 32-bit unsigned hexadecimal number as wcstoul(token, 16)
// reads it: blanks and a sign in front, an optional "0x", digits up to the
// first character that is not one (none: 0), 0xFFFFFFFF when it overflows.
std::vector<UsbId> ParseUsbIdList(std::u16string_view text);

// "0x10" (16), "010" (8), "10" (10): a 32-bit signed number as
// wcstol(text, 0) reads it (the base from the prefix; out of range gives
// the nearest limit), taken as an identifier.
UsbId ParseUsbIdNumber(std::u16string_view text);

}  // namespace Zerapet::UKey
