// Reads of one registry value into buffers of fixed size, as the check/fix
// objects make them, telling a value that is present from one that is
// missing and from any other failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace Zerapet::Assistant {

enum class ValueRead {
  kPresent,  // read; type and data filled
  kMissing,  // the system answered ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
  kFailed,   // any other error, e.g. the data does not fit the buffer
};

// Reads the value into a zeroed 4-byte buffer; any type is read.
ValueRead ReadDwordValue(const Platform::RegistryKey& key, std::u16string_view name,
                         Platform::RegType& type, std::uint32_t& value);

// Reads a REG_SZ or REG_EXPAND_SZ value as stored (no expansion) into a
// buffer of `max_chars` UTF-16 units that must also hold a terminator; the
// text ends at the first NUL. Another type is kFailed.
ValueRead ReadStringValue(const Platform::RegistryKey& key, std::u16string_view name,
                          std::size_t max_chars, std::u16string& text);

// Reads at most `max_bytes` bytes of data of any type.
ValueRead ReadBytesValue(const Platform::RegistryKey& key, std::u16string_view name,
                         std::size_t max_bytes, Platform::RegType& type,
                         std::vector<std::uint8_t>& data);

}  // namespace Zerapet::Assistant
