// Internet Explorer's compatibility view list, the binary value
// "UserFilter": a 24-byte header and the entries one after another, all
// numbers little-endian.
//
//   header  0: 0x00001F41   4: 0xBAAD0853   8: entry count
//          12: length field (12 plus the sizes of the entries)
//          16: 1           20: second counter
//   entry   0: 12   4: FILETIME (8 bytes)   12: 1   16: n (16 bits)
//          18: the site, n UTF-16 units without terminator
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Zerapet::Assistant {

// The size of the buffer the list is read into: a longer value cannot be
// read.
inline constexpr std::size_t kCompatibilityListReadLimit = 65536;
inline constexpr std::size_t kCompatibilityListHeaderSize = 24;

// Whether an entry of the list is a prefix of `site`, ignoring case. Only
// the entry count and each entry's length and text are read; a list cut
// short ends the walk.
bool CompatibilityListHolds(std::span<const std::uint8_t> list, std::u16string_view site);

// `list` with an entry for `site` appended and its header counted up; a
// value too short for a header is replaced by the header of an empty list.
// The site's length is cut to 16 bits, and so is the text written.
std::vector<std::uint8_t> AppendToCompatibilityList(std::span<const std::uint8_t> list,
                                                    std::u16string_view site);

}  // namespace Zerapet::Assistant
